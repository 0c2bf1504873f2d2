// Imports, exports and the entry point: their tables, lookups and reset points.
#include "model/imports.h"

#include <algorithm>

#include "base/diag.h"
#include "base/options.h"
#include "base/text.h"
#include "model/sections.h"

Import_State Imports;

namespace {

// The export of this line, with its alias now final: a name exported before
// in this pass is refused and the record dropped (it is the last one made).
void Export_Line_End() {
  Import_State& im = Imports;
  const int32_t i = im.Export_Current;
  if (i < 0 || i != im.Exports.count) return;
  const Export_Record& e = im.Exports[i];
  const bool aliased = e.alias_length != 0;
  std::string name(aliased ? e.alias : e.name, aliased ? e.alias_length : e.name_length);
  if (im.Exported.emplace(name, i).second) return;
  Error_Text("Export, is already defined: ", name.data(), static_cast<uint32_t>(name.size()));
  im.Exports.Drop_Last();
}

// Unsigned byte order; a name that is a prefix of another sorts first.
bool Name_Less(const Export_Record& a, const Export_Record& b) {
  uint32_t n = a.name_length < b.name_length ? a.name_length : b.name_length;
  for (uint32_t i = 0; i < n; ++i) {
    auto x = static_cast<uint8_t>(a.name[i]), y = static_cast<uint8_t>(b.name[i]);
    if (x != y) return x < y;
  }
  return a.name_length < b.name_length;
}

}  // namespace

int Import_Tables_Create() {
  Import_State& im = Imports;
  im.Import_Dll_Count = -1;
  im.Current_Library = 0;
  im.Current_Kind = 0;
  im.Import_Func_Current = -1;
  im.Export_Current = -1;
  im.Entry = Entry_Record{};
  if (im.Funcs.Create(Import_Func_Grow_Step, Import_Func_Grow_Step) != 0 ||
      im.Exports.Create(Export_Grow_Step, Export_Grow_Step) != 0) {
    Import_Tables_Free();
    Error_Msg("Can not create more import functions ");
    return -1;
  }
  return 0;
}

void Import_Tables_Free() {
  Imports.Exported.clear();
  Imports.Funcs.Free();
  Imports.Exports.Free();
  Imports.Import_Dll_Count = -1;
}

void Imports_Reset_Pass() {
  Import_State& im = Imports;
  im.Import_Func_Current = -1;
  im.Export_Current = -1;
  im.Exported.clear();
  if (im.Exports.count < 0) return;
  // Exports are made anew in every pass: empty the table and its chains.
  im.Exports.Empty();
}

bool Import_Clash(const char* message, const char* name, uint32_t length) {
  if (Import_Func_Find(name, length) < 0) return false;
  Error_Text(message, name, length);
  return true;
}

void Imports_Line_End() {
  if (Imports.Export_Current >= 0) Export_Line_End();  // only a line that exported has work here
  Imports.Import_Func_Current = -1;
  Imports.Export_Current = -1;
}

int32_t Import_Func_Find(const char* name, uint32_t length) {
  if (length >= Import_Name_Size) return -1;
  return Imports.Funcs.Find(name, length);
}

void Import_Func_Use(int32_t index) {
  if (index >= 0 && index <= Imports.Funcs.count) Imports.Funcs[index].use_count += 1;
}

bool Import_Func_Find(const char* name, uint32_t length, Import_Func_Ref* found) {
  int32_t index = Import_Func_Find(name, length);
  if (index < 0) return false;
  const Import_Function_Record& f = Imports.Funcs[index];
  *found = {static_cast<uint32_t>(index), f.external, f.thunk_address, Output.Thunk_Section};
  return true;
}

void Import_Func_Count_Use(uint32_t index) {
  int32_t i = static_cast<int32_t>(index);
  if (i < 0 || i > Imports.Funcs.count) return;
  const Import_Function_Record& f = Imports.Funcs[i];
  // An image has no linker to bind an external name: say so at the call.
  if (f.external && Pe_Output()) Error_Text("IMPORT, external can not be resolved in an image: ", f.name, f.name_length);
  // Nor has a flat binary: no linker, no loader to fill a slot.
  if (Options.Output_Format == Format_Binary)
    Error_Text("IMPORT, can not be resolved in a flat binary: ", f.name, f.name_length);
  Import_Func_Use(i);
}

int32_t Export_Create(const char* name, uint32_t length, uint32_t address, uint32_t section) {
  Import_State& im = Imports;
  Export_Line_End();  // an export before it on the same line
  int32_t index = im.Exports.Add(name, length, Symbol_Hash(name, length));
  if (index < 0) {
    Error_Text("Can not create more Exports ", name, length);
    Diag.Stop_Flag += 1;
    return -1;
  }
  Export_Record& e = im.Exports[index];
  e.address = address;
  e.section = section;
  e.target_kind = Export_Of_Label;
  e.target = -1;
  e.member_bytes = 0;
  im.Export_Current = index;
  return index;
}

void Export_Sort() {
  Import_State& im = Imports;
  int32_t n = im.Exports.count + 1;
  if (n < 2) return;
  // Equal names keep their order; the chains are rebuilt.
  im.Exports.Sort(Name_Less);
  im.Export_Current = -1;
}

void Import_Func_Current_Reset() { Imports_Line_End(); }

bool Import_Func_Current_Set() { return Imports.Import_Func_Current >= 0; }

bool Import_Func_Set_Convention(uint32_t convention) {
  if (Imports.Import_Func_Current < 0) return false;
  if (Pass.Pass_Number == 1) {
    Import_Function_Record& f = Imports.Funcs[Imports.Import_Func_Current];
    f.convention = convention;
    f.flags |= 2;
  }
  return true;
}

bool Import_Func_Set_Varg() {
  if (Imports.Import_Func_Current < 0) return false;
  Imports.Funcs[Imports.Import_Func_Current].flags |= 1;
  return true;
}

bool Imports_Declared() { return Imports.Import_Dll_Count >= 0 && Imports.Funcs.count >= 0; }
