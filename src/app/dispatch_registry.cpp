// Every family's parser-mode table, in one list. The dispatch tables and the
// per-mode scan flags are built from these; a test checks that no two
// families claim the same mode.
#include "lang/dispatch.h"

// clang-format off
#define FAMILY_MODE_TABLES(X)                                                  \
  X(Skip) X(Equ) X(Section) X(Alu) X(Mov) X(Data) X(String_Lea_Bswap)          \
  X(Bits) X(Ports) X(System) X(Struc) X(Text_Equ) X(Fill) X(Location)          \
  X(Assembly_Time) X(Stack) X(Control) X(Proc) X(X87)                          \
  /* TEST, shifts, SHLD/SHRD, XCHG, MOVSX/MOVZX, the F7 group, INC/DEC */      \
  X(Test_Shift) X(Xchg_Movx) X(Unary)                                          \
  X(Sse) X(Simd_Move)                                                          \
  /* CALL, JMP and Jcc; macros, REPT and FOR; conditional assembly; includes */\
  X(Branch) X(Macro) X(Cond) X(Include)                                        \
  /* imports, exports, alias and entry; resource scripts */                    \
  X(Import) X(Resource)                                                        \
  /* .if, .while, .repeat, INVOKE */                                           \
  X(Flow) X(Invoke)
// clang-format on

#define X(family) extern const Mode_Table family##_Mode_Table;
FAMILY_MODE_TABLES(X)
#undef X

const Mode_Table* const Family_Mode_Tables[] = {
#define X(family) &family##_Mode_Table,
    FAMILY_MODE_TABLES(X)
#undef X
};
const uint32_t Family_Mode_Table_Count = sizeof(Family_Mode_Tables) / sizeof(Family_Mode_Tables[0]);
