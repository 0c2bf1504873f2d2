// Handler identities of the built-in keyword list, from the one list of them
// (keyword_handlers.def). Every keyword record names one of these;
// Keyword_Handler_Of turns it into the function that runs when the keyword
// starts a statement.
#pragma once
#include <cstdint>

#include "lang/keywords.h"

enum class Kh : uint16_t {
  None = 0,
#define X(identity, handler) identity,
#include "lang/keyword_handlers.def"
#undef X
  Count
};

// The identity's name as written in the list ("Mov", "Sse_Imm8" ...).
const char* Kh_Name(Kh id);
