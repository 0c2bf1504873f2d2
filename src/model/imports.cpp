// Imports, exports and the entry point: their tables, lookups and reset points.
#include "model/imports.h"

#include <algorithm>

#include "base/diag.h"
#include "base/options.h"
#include "base/platform/platform.h"
#include "base/text.h"
#include "model/formats.h"
#include "model/relocs.h"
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
  im.Thunk_Start = 0;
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
  *found = {static_cast<uint32_t>(index), f.external, f.thunk_address, Imports.Thunk_Section};
  return true;
}

void Import_Func_Count_Use(uint32_t index) {
  int32_t i = static_cast<int32_t>(index);
  if (i < 0 || i > Imports.Funcs.count) return;
  const Import_Function_Record& f = Imports.Funcs[i];
  // An image has no linker to bind an external name: say so at the call.
  if (f.external && Output_Is_Image()) Error_Text("IMPORT, external can not be resolved in an image: ", f.name, f.name_length);
  // Nor has a flat binary: no linker, no loader to fill a slot.
  if (Output_Is_Flat())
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

// ---- Import thunks ---------------------------------------------------------------

namespace {

void Warn_Thunk_Section(const Section_Record& r) {
  char text[160];
  Str_Format(text, sizeof text, "\r\n**Warn** Import thunks are placed in a section that is not class_code: %s", {r.name});
  Print_Err(text);
}

constexpr uint32_t Thunk_Bytes = 6;  // FF 25 and the 32-bit field

// The 32-bit field of a thunk at `address`: the slot in an image, the
// writer's addend in an object.
uint32_t Thunk_Field(const Thunk_Form& form, bool image, const Import_Function_Record& f, uint32_t address) {
  const uint32_t base = static_cast<uint32_t>(Sections.Image_Base);
  if (!image) return form.object_field;
  return form.rip_relative ? f.iat_slot_rva + base - (address + Thunk_Bytes) : f.iat_slot_rva + base;
}

}  // namespace

void Import_Thunks_Emit() {
  if (Import_Func_Count() < 0) return;  // objects import without naming a DLL
  Section_State& s = Sections;
  if (s.Section_Count < 0) return;
  Section_Record& code = s.Section_Table[0];
  if (code.out == 0) return;
  Import_State& im = Imports;
  im.Thunk_Section = 0;
  const uint32_t start = (code.out + 31) & ~31u;
  if (start != im.Thunk_Start) {
    im.Thunk_Start = start;
    Pass.Change_Counter += 1;
  }
  // An absolute address in 32-bit formats, a RIP-relative one in 64-bit
  // formats; objects hold the addend their writer expects.
  const Thunk_Form& form = Current_Format().thunk;
  const bool image = Output_Is_Image();
  const uint32_t base = static_cast<uint32_t>(s.Image_Base);
  // Each thunk's address and relocation, then their bytes in one write.
  uint32_t address = code.address + start;
  uint64_t bytes = 0;
  bool warned = false;
  for (int32_t i = 0; i <= Import_Func_Count(); ++i) {
    Import_Function_Record& f = Import_Func_At(i);
    if (f.external || f.use_count == 0) continue;
    if (!warned && code.section_class != Class_Code && Pass.Pass_Number == 2) Warn_Thunk_Section(code);
    warned = true;
    f.thunk_address = address;
    if (form.relocated)
      Reloc_Add_Extern_At(address + 2 - base, static_cast<uint32_t>(i), Reloc_Iat_Slot, 0,
                          start + static_cast<uint32_t>(bytes) + 2);
    bytes += Thunk_Bytes;
    address += Thunk_Bytes;
  }
  auto* thunks = bytes >= 0xFFFFFFFFu ? nullptr : static_cast<uint8_t*>(Mem_Alloc(static_cast<uint32_t>(bytes) + 1));
  if (!thunks) {
    Error_Msg("Section, not enough memory. ");
    Diag.Stop_Flag += 1;
    return;
  }
  uint8_t* at = thunks;
  for (int32_t i = 0; i <= Import_Func_Count(); ++i) {
    const Import_Function_Record& f = Import_Func_At(i);
    if (f.external || f.use_count == 0) continue;
    const uint32_t field = Thunk_Field(form, image, f, f.thunk_address);
    *at++ = 0xFF;
    *at++ = 0x25;
    for (uint32_t k = 0; k < 4; ++k) *at++ = static_cast<uint8_t>(field >> (8 * k));
  }
  const auto size = static_cast<uint32_t>(bytes);
  const int written = Section_Record_Write(0, start, thunks, size);
  Mem_Free(thunks, 0, size + 1);
  if (written != 0) {
    Diag.Stop_Flag += 1;
    return;
  }
  code.out = start + size;
}
