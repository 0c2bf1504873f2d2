// Linkage statements: import_dll, import_lib, import, extern, export, alias
// and entry, filling the tables of model/imports.h.
#pragma once
#include <cstdint>

#include "model/imports.h"

int32_t Import_Dll_Create(const char* name, uint32_t length, uint32_t kind);
int32_t Import_Func_Create(const char* name, uint32_t length, uint32_t library, uint32_t external);
// Keyword handlers and their word handlers.
struct Keyword_Entry;
void Dir_Import_Dll(const Keyword_Entry* keyword);
void Dir_Import_Lib(const Keyword_Entry* keyword);
void Dir_Import_Func(const Keyword_Entry* keyword);
void Dir_Extern(const Keyword_Entry* keyword);
void Dir_Export(const Keyword_Entry* keyword);
void Dir_Alias(const Keyword_Entry* keyword);
void Dir_Entry(const Keyword_Entry* keyword);
