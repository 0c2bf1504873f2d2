// Text equates: their table, lookups and reset points.
#include "model/textequ.h"

#include "base/scratch.h"

Text_Equ_State Text_Equs;

namespace {
constexpr uint32_t Text_Equ_Grow_Step = 3072;
}  // namespace

int Text_Equ_Table_Init() {
  Text_Equs.Current = -1;
  Text_Equs.Depth = 0;
  return Text_Equs.Table.Create(Text_Equ_Grow_Step, Text_Equ_Grow_Step);
}

void Text_Equ_Table_Free() {
  Text_Equs.Table.Free();
  Text_Equs.Current = -1;
  Text_Equs.Depth = 0;
}

void Text_Equ_Reset_Pass() {
  Text_Equs.Current = -1;
  Text_Equs.Depth = 0;
  Text_Equs.Count = 0;
}

bool Text_Equ_Any() { return Text_Equs.Table.count >= 0; }

bool Text_Equ_Find(const char* name, uint32_t length, const char** text, uint32_t* text_length) {
  const int32_t i = Text_Equs.Table.Find(name, length);
  if (i < 0) return false;
  Text_Equ_Record& r = Text_Equs.Table[i];
  r.use_count += 1;
  // A copy: the table may grow (and move) while the text is parsed.
  const char* copy = Scratch_Copy(r.text, r.text_length);
  if (!copy) return false;
  *text = copy;
  *text_length = r.text_length;
  return true;
}

void Text_Equ_Current_Reset() { Text_Equs.Current = -1; }
