// Structure, union, `rs` and enumeration statements and instance
// initialisers, filling the tables of model/struc.h.
#pragma once
#include <cstdint>

#include "model/struc.h"

// `org n` inside a definition: the structure grows by n (first pass only).
void Struc_Org_Grow(uint64_t bytes);
// At the end of a file: the enumeration or initialiser it left open; at the
// end of the main file also a definition.
void Struc_File_End_Checks();
// Inside an open structure definition a data or reserve statement declares a
// member instead of emitting bytes: the item (or, for a reserve, the count),
// the item's bits and its bytes per unit.
void Struc_Data_Member(const char* text, uint32_t length, uint32_t bits, uint32_t unit_bytes, bool count);
struct Keyword_Entry;
void Dir_Struc(const Keyword_Entry* keyword);
void Dir_Ends(const Keyword_Entry* keyword);
void Dir_Union(const Keyword_Entry* keyword);
void Dir_Endu(const Keyword_Entry* keyword);
void Dir_Rs(const Keyword_Entry* keyword);
void Dir_Enum(const Keyword_Entry* keyword);
void Dir_Ende(const Keyword_Entry* keyword);
