// The equate statements, filling the equate table of model/symbols.h.
#pragma once
#include <cstdint>

// `equ` and `=` statements.
struct Keyword_Entry;
void Dir_Equ(const Keyword_Entry* keyword);
void Equ_Statement(const char* text, uint32_t length);
void Asign_Value(const char* text, uint32_t length);
