// Macro records and their index.
#include "model/macro.h"

Macro_Table_State Macros;

namespace {

constexpr uint32_t Macro_Grow_Step = 1024;

void Macro_Tape_Prefetch(const void* table, uint32_t index, uint32_t hash) {
  Symbol_Table<Macro_Name>::Tape_Prefetch(table, index, hash);
  if (index >= Macros.table.size()) return;
  const char* record = reinterpret_cast<const char*>(&Macros.table[index]);
  __builtin_prefetch(record);
  __builtin_prefetch(record + sizeof(Macro_Record) - 1);
  if (2 * static_cast<size_t>(index) + 1 >= Macros.fetch_at.size()) return;
  // A pointer of a record that has moved since is fetched in vain, never read.
  // At most four lines of each: a long body is read slowly enough to fetch itself.
  for (size_t k = 2 * static_cast<size_t>(index); k <= 2 * static_cast<size_t>(index) + 1; ++k) {
    const Macro_Table_State::Fetch_Span& f = Macros.fetch_at[k];
    if (!f.at) continue;
    const size_t bytes = f.bytes < 256 ? f.bytes : 256;
    for (size_t b = 0; b < bytes; b += 64) __builtin_prefetch(f.at + b);
    __builtin_prefetch(f.at + bytes - 1);
  }
}

}  // namespace

int Macro_Index_Create() {
  if (Macros.index.Create(Macro_Grow_Step, Macro_Grow_Step, Tape_Macros) != 0) return -1;
  Tape_Register(Tape_Macros, {&Macros.index, Macro_Tape_Prefetch, &Symbol_Table<Macro_Name>::Tape_Bytes,
                             &Symbol_Table<Macro_Name>::Tape_Prefetch_Entry});
  return 0;
}

int32_t Macro_Find(const char* name, uint32_t length) {
  const int32_t i = Macros.index.Find(name, length);
  if (i < 0 || !Macros.table[static_cast<uint32_t>(i)].defined) return -1;
  return i;
}

void Macro_Table_Free() {
  Macros.table.clear();
  Macros.table.shrink_to_fit();
  Macros.fetch_at = {};
  Macros.index.Free();
}
