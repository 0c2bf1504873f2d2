// Keyword and register tables: loading, hashed lookup without regard to case.
#include "lang/keywords.h"

#include "base/diag.h"
#include "base/platform/platform.h"
#include "base/text.h"
#include "lang/dispatch.h"
#include "model/symbols.h"

// Shared state for every table function here. Callers read the hit fields after a successful
// Keyword_Find.
Keyword_State Keywords;

namespace {

// Allocates room for capacity entries and sets count to -1, so the first add writes index 0. If
// allocation fails, it bumps the error and stop counts and returns -1, and *entries stays null, so
// later adds and finds return -1.
template <class Entry>
int Table_Create(Entry** entries, int32_t* count, uint32_t capacity) {
  *entries = static_cast<Entry*>(Mem_Alloc(capacity * static_cast<uint32_t>(sizeof(Entry))));
  *count = -1;
  if (!*entries) {
    Print_Err("\r\n**Error** Parser init: not enough memory for the keyword tables\r\n");
    Diag.Error_Count += 1;
    Diag.Stop_Flag += 1;
    return -1;
  }
  return 0;
}

// Frees with the same byte size that Table_Create computed, then resets the pointer and count, so
// finds return -1 until the table is created again.
template <class Entry>
void Table_Free(Entry** entries, int32_t* count, uint32_t capacity) {
  if (*entries) Mem_Free(*entries, 0, capacity * static_cast<uint32_t>(sizeof(Entry)));
  *entries = nullptr;
  *count = -1;
}

// Name callbacks for the fixed hash tables' Find, which compares the text against built-in record
// i by its index.
const char* Keyword_Name(uint32_t i) { return Builtin_Keywords[i].name; }
const char* Register_Name(uint32_t i) { return Builtin_Registers[i].name; }

}  // namespace

// ---- Keywords ---------------------------------------------------------------

int Keyword_Table_Create() { return Table_Create(&Keywords.Keywords, &Keywords.Keyword_Count, Keyword_Capacity); }

void Keyword_Table_Free() { Table_Free(&Keywords.Keywords, &Keywords.Keyword_Count, Keyword_Capacity); }

// Appends at Keyword_Count + 1. A full table, an empty name, or a name of 32 characters or more is
// reported and returns -1 without moving the count. Example: with count 1022, index 1023 is
// written; the next add gets 1024 and is refused.
int32_t Keyword_Add(uint32_t length, const char* name, uint32_t kind, Keyword_Handler handler,
                    const uint32_t payload[4]) {
  Keyword_State& k = Keywords;
  if (!k.Keywords) return -1;
  int32_t index = k.Keyword_Count + 1;
  if (index >= static_cast<int32_t>(Keyword_Capacity) || length == 0 || length >= sizeof(Keyword_Entry{}.name)) {
    Error_Text("\r\nParser init: Can not add more tokens: ", name, length);
    return -1;
  }
  Keyword_Entry& e = k.Keywords[index];
  Str_Copy_Nr(name, e.name, length);
  e.name_length = length;
  e.use_count = 0;
  e.kind = kind;
  e.handler = handler;
  for (int i = 0; i < 4; ++i) e.payload[i] = payload[i];
  e.next = -1;
  k.Keyword_Count = index;
  return index;
}

// Adds records in list order, so entry i matches record i, which Keyword_Find depends on.
void Keyword_Table_Fill() {
  for (uint32_t i = 0; i < Builtin_Keyword_Count; ++i) {
    const Keyword_Record& r = Builtin_Keywords[i];
    Keyword_Add(Str_Len(r.name), r.name, r.kind, Keyword_Handler_Of(r.handler), r.payload);
  }
}

// The index comes from the compiled-in hash table, not from the loaded entries, so it must also
// lie within the loaded count. A hit bumps the entry's use count and stores its kind and address
// in the hit fields.
int Keyword_Find(const char* text, uint32_t length) {
  Keyword_State& k = Keywords;
  if (!k.Keywords) return -1;
  // Entry i is built-in record i (Keyword_Table_Fill adds them in order).
  int32_t i = Keyword_Names.Find(text, length, Keyword_Name);
  if (i < 0 || i > k.Keyword_Count) return -1;
  Keyword_Entry& e = k.Keywords[i];
  e.use_count += 1;
  k.Keyword_Hit_Kind = e.kind;
  k.Keyword_Hit_Entry = &e;
  return 0;
}

// A keyword with no bound handler reports "<name>: not implemented" and skips the rest of its
// statement.
void Keyword_Run(const Keyword_Entry* entry) {
  if (entry->handler) {
    entry->handler(entry);
    return;
  }
  char message[64];
  Str_Format(message, sizeof message, "%s: not implemented", {entry->name});
  Error_Msg(message);
  Not_Implemented_Skip_Statement();
}

// ---- Registers ----------------------------------------------------------------

int Register_Table_Create() { return Table_Create(&Keywords.Registers, &Keywords.Register_Count, Register_Capacity); }

void Register_Table_Free() { Table_Free(&Keywords.Registers, &Keywords.Register_Count, Register_Capacity); }

// Works like Keyword_Add, with the register capacity of 512 entries.
int32_t Register_Add(uint32_t length, const char* name, uint32_t size, uint32_t number, uint32_t reg_class) {
  Keyword_State& k = Keywords;
  if (!k.Registers) return -1;
  int32_t index = k.Register_Count + 1;
  if (index >= static_cast<int32_t>(Register_Capacity) || length == 0 || length >= sizeof(Register_Entry{}.name)) {
    Error_Text("\r\nParser: Can not add more registers: ", name, length);
    return -1;
  }
  Register_Entry& e = k.Registers[index];
  Str_Copy_Nr(name, e.name, length);
  e.name_length = length;
  e.use_count = 0;
  e.size = size;
  e.number = number;
  e.reg_class = reg_class;
  e.next = -1;
  k.Register_Count = index;
  return index;
}

// List order again keeps entry i matching record i, which Register_Find depends on.
void Register_Table_Fill() {
  for (uint32_t i = 0; i < Builtin_Register_Count; ++i) {
    const Register_Record& r = Builtin_Registers[i];
    Register_Add(Str_Len(r.name), r.name, r.size, r.number, r.reg_class);
  }
}

// Uses only the compiled-in name table, so it answers even before the register table is created or
// after it is freed.
int32_t Builtin_Register_Index(const char* text, uint32_t length) {
  return Register_Names.Find(text, length, Register_Name);
}

// hit may be null when the caller only needs to know whether the text is a register. In either
// case a hit still bumps the use count.
int Register_Find(const char* text, uint32_t length, Register_Hit* hit) {
  Keyword_State& k = Keywords;
  if (!k.Registers) return -1;
  // Entry i is built-in record i (Register_Table_Fill adds them in order).
  int32_t i = Builtin_Register_Index(text, length);
  if (i < 0 || i > k.Register_Count) return -1;
  Register_Entry& e = k.Registers[i];
  e.use_count += 1;
  if (hit) {
    hit->size = e.size;
    hit->number = e.number;
    hit->reg_class = e.reg_class;
    hit->entry = i;
  }
  return 0;
}

// ---- Short lists ----------------------------------------------------------------

const Short_Keyword* Keyword_List_Find(const char* text, uint32_t length, const Short_Keyword* list,
                                       uint32_t count) {
  // Empty text returns nullptr before text[0] is read.
  if (length == 0) return nullptr;
  // Matching the lowered first character skips most records before the full case-blind compare.
  const char first = Lower_Ascii(text[0]);  // names are stored in lower case
  for (uint32_t i = 0; i < count; ++i)
    if (list[i].name[0] == first && Str_Equal_Lower(text, length, list[i].name, Str_Len(list[i].name))) return &list[i];
  return nullptr;
}

bool Register_Named(const char* name, uint32_t length) { return Builtin_Register_Index(name, length) >= 0; }

// Once the flag is set, every later call returns at once. Example: "ebx" and "r08" are flagged as
// register-like, "1st" as number-like, and "a+b" for its operator.
void Odd_Name_Check(const char* name, uint32_t length) {
  if (Symbols.Odd_Names || length == 0) return;
  if (name[0] >= '0' && name[0] <= '9') {  // a name that reads like a number
    Symbols.Odd_Names = true;
    return;
  }
  // A name that starts with '-' (the option equates) matches no operand text
  // that starts with a register or a number.
  for (uint32_t i = name[0] == '-' ? length : 0; i < length; ++i)
    if (name[i] == '+' || name[i] == '-' || name[i] == '*') {
      Symbols.Odd_Names = true;
      return;
    }
  if (Builtin_Register_Index(name, length) >= 0 || Str_Equal_Lower(name, length, "r08", 3))
    Symbols.Odd_Names = true;
}
