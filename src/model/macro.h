// Macro records: each macro's name, parameters and body, and the index its
// calls are looked up in. The macro engine (directives/macro.cpp) fills
// them and expands the calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/symtab.h"

enum : uint32_t { Param_Req = 1, Param_Vararg = 2 };

struct Macro_Param {
  std::string name;
  uint32_t flags;
};

struct Macro_Record {
  std::string name;
  std::string body;
  bool defined = false;
  std::vector<Macro_Param> params;
};

// Macro names for lookups: entry i names table[i] (pooled names, no record).
struct Macro_Name {};

struct Macro_Table_State {
  std::vector<Macro_Record> table;
  Symbol_Table<Macro_Name> index;
  // By macro, its body's and its parameters' bytes: what the lookup tape
  // fetches ahead with its record.
  struct Fetch_Span {
    const char* at;
    size_t bytes;
  };
  std::vector<Fetch_Span> fetch_at;
};
extern Macro_Table_State Macros;

int Macro_Index_Create();
// A defined macro's index, or -1.
int32_t Macro_Find(const char* name, uint32_t length);
void Macro_Table_Free();
