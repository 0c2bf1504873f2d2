// Linkage declarations: import libraries, imported or external functions,
// exports and the entry point. CALL and INVOKE look imports up and count
// their uses; the PE import builder fills each import's IAT slot, and the
// thunk builder its thunk.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/symtab.h"

constexpr uint32_t Import_Name_Size = 128;  // names hold at most 127 bytes
constexpr uint32_t Import_Dll_Max = 256;
constexpr uint32_t Import_Func_Grow_Step = 2048;
constexpr uint32_t Export_Grow_Step = 1024;

enum Import_Dll_Kind : uint32_t { Dll_Kind_Dll = 0, Dll_Kind_Lib = 1 };

struct Import_Dll_Record {
  char name[Import_Name_Size];
  uint32_t name_length;
  uint32_t kind;  // Import_Dll_Kind
};

struct Import_Function_Record {
  char name[Import_Name_Size];
  uint32_t name_length;
  uint32_t library;       // Import_Dll_Record index (0 for extern)
  uint32_t external;      // 1: import_lib or extern, no IAT slot and no thunk
  uint32_t iat_slot_rva;  // filled by the PE import builders
  uint32_t thunk_address; // filled by Import_Thunks_Emit after every pass
  char alias[Import_Name_Size];
  uint32_t alias_length;  // 0: none
  uint32_t convention;    // 0 stdcall, 1 cdecl, 3 noframe, 4 win64_push, 5 win64, 6 lin64
  int32_t arg_count;      // -1 unknown
  uint32_t flags;         // bit 0: varg, bit 1: convention given on its line
  uint32_t use_count;
};

struct Export_Record {
  char name[Import_Name_Size];
  uint32_t name_length;
  char alias[Import_Name_Size];
  uint32_t alias_length;
  uint32_t address;
  uint32_t section;
  // What the name stands for, which an object's symbol type and size follow.
  uint32_t target_kind;   // Export_Target_Kind
  int32_t target;         // the PROC's or label's index
  uint32_t member_bytes;  // a label.member target: the member's size
};

enum Export_Target_Kind : uint32_t { Export_Of_Proc = 0, Export_Of_Label = 1, Export_Of_Member = 2 };

struct Entry_Record {
  uint32_t set;        // 1 once an entry statement resolved
  uint64_t value;      // address or number
  int32_t section;     // -1 for a number
  uint32_t name_length;
  char name[Import_Name_Size];
};

struct Import_State {
  Import_Dll_Record Dlls[Import_Dll_Max];
  int32_t Import_Dll_Count = -1;  // index of the last library
  uint32_t Current_Library = 0;
  uint32_t Current_Kind = 0;      // the external flag the next name takes
  Symbol_Table<Import_Function_Record> Funcs;
  int32_t Import_Func_Current = -1;  // the import named on this line
  Symbol_Table<Export_Record> Exports;
  int32_t Export_Current = -1;       // the export named on this line
  // The names exported so far in this pass (the alias where one is given),
  // each with its export: a name is exported once.
  std::unordered_map<std::string, int32_t> Exported;
  Entry_Record Entry;
  // The import thunks: written into section 0 from Thunk_Start (a multiple
  // of 32 after its code) after every pass.
  uint32_t Thunk_Start = 0;
  uint32_t Thunk_Section = 0;
};
extern Import_State Imports;

// Tables: created and freed once per source file; exports rebuilt every pass.
// Creating them also puts the thunks back at their start.
int Import_Tables_Create();
void Import_Tables_Free();
void Imports_Reset_Pass();
void Imports_Line_End();  // the names of this line stop taking attributes

int32_t Import_Func_Find(const char* name, uint32_t length);
// A name defined here (label, equate or PROC) that is also imported or
// external is reported with `message` by the definition that comes second.
bool Import_Clash(const char* message, const char* name, uint32_t length);
// Counts one use (CALL, INVOKE) of the import at `index`.
void Import_Func_Use(int32_t index);

// An imported or external function as a call sees it.
struct Import_Func_Ref {
  uint32_t index;          // in the import function table
  uint32_t external;       // 1: an `extern` symbol that the linker resolves
  uint32_t thunk_address;  // the import's thunk (external 0)
  uint32_t thunk_section;
};
bool Import_Func_Find(const char* name, uint32_t length, Import_Func_Ref* found);
void Import_Func_Count_Use(uint32_t index);
int32_t Export_Create(const char* name, uint32_t length, uint32_t address, uint32_t section);
// Sorts the exports into ascending unsigned byte order of their names.
void Export_Sort();

inline int32_t Import_Func_Count() { return Imports.Funcs.count; }
inline int32_t Export_Count() { return Imports.Exports.count; }
inline Import_Function_Record& Import_Func_At(int32_t index) { return Imports.Funcs[index]; }
inline Export_Record& Export_At(int32_t index) { return Imports.Exports[index]; }

// Seams of the statement parser: attributes that follow the name on its line.
void Import_Func_Current_Reset();
bool Import_Func_Current_Set();
// A convention keyword on the line of an import (pass 1 only); false when
// this line names no import.
bool Import_Func_Set_Convention(uint32_t convention);
bool Import_Func_Set_Varg();
bool Imports_Declared();

// After a pass: one `jmp [slot]` thunk per used import (not an `extern`)
// after section 0's code, each import's thunk address filled; a start that
// moved asks for another pass. In an object the field gets the slot's
// relocation.
void Import_Thunks_Emit();
