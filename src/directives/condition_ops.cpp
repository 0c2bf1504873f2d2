// Condition operators, searched in this order.
#include "directives/condition_ops.h"

#include "base/text.h"

// Each entry gives the name's length, the name, a kind and a code: kind 2 marks the four logical
// joins and kind 1 the comparisons and flag tests. Spellings that share a kind and code mean the
// same, so `.and.` and `&&` both give 2/1, and `zero?` gives the same 1/1 as `==`.
const Condition_Operator Condition_Operator_List[] = {
    {2, "==", 1, 1},         {2, "!=", 1, 2},        {1, "<", 1, 3},          {1, ">", 1, 10},
    {2, "<=", 1, 9},         {2, ">=", 1, 4},        {5, "zero?", 1, 1},      {6, "!zero?", 1, 2},
    {6, "carry?", 1, 3},     {7, "!carry?", 1, 4},   {5, "sign?", 1, 7},      {6, "!sign?", 1, 8},
    {9, "overflow?", 1, 5},  {10, "!overflow?", 1, 6}, {5, ".and.", 2, 1},    {4, ".or.", 2, 2},
    {7, "parity?", 1, 11},   {8, "!parity?", 1, 12}, {2, "&&", 2, 1},         {2, "||", 2, 2},
};
// Taken from the array's size, so an entry added to the table is searched with no other change.
const uint32_t Condition_Operator_Count = sizeof(Condition_Operator_List) / sizeof(Condition_Operator_List[0]);

// The first entry whose name matches under Str_Equal_Lower, compared with the entry's own length,
// sets `kind` and `code` and gives 0.
int If_Condition_Find(const char* text, uint32_t length, uint32_t* kind, uint32_t* code) {
  for (uint32_t i = 0; i < Condition_Operator_Count; ++i) {
    const Condition_Operator& o = Condition_Operator_List[i];
    if (Str_Equal_Lower(text, length, o.name, o.length)) {
      *kind = o.kind;
      *code = o.code;
      return 0;
    }
  }
  // No entry matched: -1, and `kind` and `code` are left as they were.
  return -1;
}
