// Text equate statements (`define`) and the string functions strcut, stradd
// and strlen, filling the table of model/textequ.h.
#pragma once
#include <cstdint>

#include "model/textequ.h"

// A string-function name as a value takes over the statement (true).
bool Str_Func_Start(const char* name, uint32_t length);
struct Keyword_Entry;
void Dir_Tequ(const Keyword_Entry* keyword);
