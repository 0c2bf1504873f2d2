// Procedures: PROC/ENDP, USES, ARG, LOCAL and the prologue and epilogue of
// each calling convention, filling the PROC records of model/proc.h.
#pragma once
#include <cstdint>

#include "model/proc.h"

struct Keyword_Entry;
struct Mode_Table;
void Proc_Prologue_Due();     // emits the prologue, block mode 2
// At the end of the main file: a PROC left open.
void Proc_File_End_Checks();
// Emitted by `ret` inside a PROC.
void Proc_Epilogue();
void Dir_Proc(const Keyword_Entry* keyword);
void Dir_Endp(const Keyword_Entry* keyword);
void Dir_Uses(const Keyword_Entry* keyword);
void Dir_Arg(const Keyword_Entry* keyword);
void Dir_Local(const Keyword_Entry* keyword);
void Set_Call_Convention(const Keyword_Entry* keyword);
void Set_Varg(const Keyword_Entry* keyword);
extern const Mode_Table Proc_Mode_Table;
