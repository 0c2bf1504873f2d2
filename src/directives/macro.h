// Macros, REPT and FOR: the entry points the scanner, dispatch and the
// driver call (the lower layers through their hooks).
#pragma once
#include <cstdint>

#include "model/macro.h"

bool Macro_Call_Pending();
// A comma between the arguments of the call being read.
void Macro_Arg_Comma();
void Macro_Expand();
void Macro_Body_Line_Advance();
// Name and body line of the innermost macro being expanded, for error lines.
bool Macro_Error_Context(char* name, uint32_t capacity, uint32_t* line);
// Each starts a macro call when the word names a macro (true).
bool Macro_Start_Call_From_Operand(const char* text, uint32_t length);
bool Macro_Start_Call_From_Statement(const char* text, uint32_t length);
bool Macro_Start_Call_From_Equ(const char* text, uint32_t length);
void Macro_Reset_Pass();
// Start-up values, once the table is freed.
void Macro_Reset();
// Macro calls being expanded (REPT and FOR bodies do not count).
uint32_t Macro_Depth();

// Keyword handlers.
struct Keyword_Entry;
void Dir_Macro(const Keyword_Entry* keyword);
void Dir_Endm(const Keyword_Entry* keyword);
void Dir_Rept(const Keyword_Entry* keyword);
void Dir_For(const Keyword_Entry* keyword);
void Dir_For_Do(const Keyword_Entry* keyword);
// A body still open at the end of the source file it began in.
void Macro_File_End_Checks();
