// Work that the scanner hands to the directives at statement ends
// (through Scanner_Hook, bound in hooks.cpp).
#pragma once
#include <cstdint>

// At each statement end: INVOKE expansion, macro expansion and the .IF line end.
void Line_End_Hooks();
