// The equate statements, filling the equate table of model/symbols.h.
#pragma once
#include <cstdint>

// `equ` and `=` statements.
struct Keyword_Entry;
void Dir_Equ(const Keyword_Entry* keyword);
void Equ_Statement(const char* text, uint32_t length);
void Asign_Value(const char* text, uint32_t length);

// For the value just evaluated into an equate: in an object file an address
// is refused with `message` (true); Evaluated_Address_Bits gives the
// Equ_Address bits an image keeps with it.
bool Equ_Address_Refused(const char* message, const char* text, uint32_t length);
uint32_t Evaluated_Address_Bits();

// Gives equate i a value that may be given again further on in the pass (`=`,
// `#load`): a change is counted only against the same assignment of the pass
// before, so a name that takes several values in turn still settles.
void Equ_Assign(int32_t i, uint64_t value, uint32_t address, bool provisional);
// Whether equate i took a value so (`#load` into a constant): its definition
// then gives it its value with Equ_Assign too.
bool Equ_Assigned(int32_t i);
