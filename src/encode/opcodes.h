// Operand-less instructions (their bytes are the keyword payload), `$time`,
// and Emit_Fill, which reserves NOP-filled room for code written later.
#pragma once
#include <cstdint>

#include "lang/dispatch.h"

struct Keyword_Entry;
void Inst_Opcode1(const Keyword_Entry* keyword);
void Inst_Opcode2(const Keyword_Entry* keyword);
void Inst_Opcode3(const Keyword_Entry* keyword);
void Dir_Time(const Keyword_Entry* keyword);
void Emit_Fill(uint32_t n);

// `lock` watches the statement after it. Called by the statement parser: at
// the start of each statement (keyword: the word was found as a keyword, its
// entry in the keyword hit), at each line end, and at the start of a pass.
void Lock_Before_Statement(const char* text, uint32_t length, bool keyword);
void Lock_Line_End();
void Lock_Reset();
