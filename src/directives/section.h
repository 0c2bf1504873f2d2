// Section statements, selecting and making the sections of model/sections.h.
#pragma once
#include <cstdint>

// The section statement and its companions.
struct Keyword_Entry;
void Dir_Section(const Keyword_Entry* keyword);
void Dir_Class_Code(const Keyword_Entry* keyword);
void Dir_Class_Data(const Keyword_Entry* keyword);
void Dir_Class_Bss(const Keyword_Entry* keyword);
void Dir_Class_Imports(const Keyword_Entry* keyword);
void Dir_Class_Rsrc(const Keyword_Entry* keyword);
void Dir_Class_Exports(const Keyword_Entry* keyword);
void Dir_Class_Relocs(const Keyword_Entry* keyword);
void Section_Name_Statement(const char* text, uint32_t length);
void Section_Min_Size(const char* text, uint32_t length);
