// Relocation table.
#include "model/relocs.h"

#include <unordered_map>

#include "base/diag.h"
#include "base/options.h"
#include "base/platform/platform.h"
#include "model/operand.h"
#include "model/sections.h"

Reloc_State Relocs;

namespace {

// Records that bytes written again made void: their type becomes this until
// the pass ends and they are taken out of the table.
constexpr uint32_t Reloc_Void = 0xFFFFFFFFu;

// Where a field starts (section << 32 | offset) and its latest record, once
// an `org` went back in the pass; the records from Indexed on are not in it
// yet.
struct Overwrite_Index {
  std::unordered_map<uint64_t, uint32_t> field;
  uint32_t indexed = 0;
};
Overwrite_Index Overwrites;

constexpr uint32_t Record_Bytes = static_cast<uint32_t>(sizeof(Reloc_Record));

// A slot for one more record, growing the table; nullptr when full.
Reloc_Record* Next_Slot() {
  Reloc_State& r = Relocs;
  if (r.Reloc_Full || !r.Reloc_Table) return nullptr;
  if (Output_Is_Flat() && !Options.Info_Flags.info_reloc) {
    r.Reloc_Scratch = Reloc_Record{};
    return &r.Reloc_Scratch;
  }
  if (r.Reloc_Count >= r.Reloc_Capacity) {
    // Doubling: n relocations cost O(n) copies in all.
    const uint64_t wanted = static_cast<uint64_t>(r.Reloc_Capacity) * 2;
    const uint32_t bigger = static_cast<uint32_t>(wanted);
    auto* grown = wanted * Record_Bytes <= 0xFFFFFFFFu ? static_cast<Reloc_Record*>(Mem_Alloc(bigger * Record_Bytes))
                                                       : nullptr;
    if (!grown) {
      Error_Msg("Relocations, can not create more.");
      Diag.Stop_Flag += 1;
      r.Reloc_Full = true;
      return nullptr;
    }
    for (uint32_t i = 0; i < r.Reloc_Count; ++i) grown[i] = r.Reloc_Table[i];
    Mem_Free(r.Reloc_Table, 0, r.Reloc_Capacity * Record_Bytes);
    r.Reloc_Table = grown;
    r.Reloc_Capacity = bigger;
  }
  Reloc_Record* slot = &r.Reloc_Table[r.Reloc_Count++];
  *slot = Reloc_Record{};  // no field of an earlier pass's record stays behind
  return slot;
}

bool Width_Fits(uint32_t type, uint32_t width) {
  uint32_t expected = type == Reloc_Abs64 ? 8 : 4;
  if (width == expected) return true;
  if (!Output_Is_Flat()) Error_Msg(Msg_Reloc_Sizes);
  return false;
}

}  // namespace

int Reloc_Table_Create() {
  Reloc_State& r = Relocs;
  r.Reloc_Table = static_cast<Reloc_Record*>(Mem_Alloc(Reloc_Grow_Step * Record_Bytes));
  r.Reloc_Count = 0;
  r.Reloc_Full = false;
  if (!r.Reloc_Table) {
    r.Reloc_Capacity = 0;
    Error_Msg("Relocations, can not create more.");
    Diag.Stop_Flag += 1;
    return -1;
  }
  r.Reloc_Capacity = Reloc_Grow_Step;
  return 0;
}

void Reloc_Table_Free() {
  Reloc_State& r = Relocs;
  if (r.Reloc_Table) Mem_Free(r.Reloc_Table, 0, r.Reloc_Capacity * Record_Bytes);
  r.Reloc_Table = nullptr;
  r.Reloc_Capacity = 0;
  r.Reloc_Count = 0;
}

void Reloc_Reset_Pass() {
  Relocs.Reloc_Count = 0;
  Relocs.Reloc_Full = false;
  Overwrites = Overwrite_Index{};
}

void Reloc_Overwritten(uint32_t section, uint32_t from, uint32_t n, uint32_t before) {
  Reloc_State& r = Relocs;
  Overwrite_Index& o = Overwrites;
  if (n == 0 || !r.Reloc_Table) return;
  for (; o.indexed < r.Reloc_Count; ++o.indexed) {
    const Reloc_Record& rec = r.Reloc_Table[o.indexed];
    o.field[static_cast<uint64_t>(rec.section) << 32 | rec.offset] = o.indexed;
  }
  if (o.field.empty()) return;
  // A field of up to 8 bytes that starts before `from` may reach into it.
  const uint64_t to = static_cast<uint64_t>(from) + n;
  for (uint64_t at = from >= 7 ? from - 7 : 0; at < to; ++at) {
    const auto hit = o.field.find(static_cast<uint64_t>(section) << 32 | at);
    if (hit == o.field.end() || hit->second >= before) continue;
    Reloc_Record& rec = r.Reloc_Table[hit->second];
    const uint32_t width = rec.type == Reloc_Abs64 ? 8 : 4;
    if (rec.type == Reloc_Void || at + width <= from) continue;
    rec.type = Reloc_Void;
  }
}

void Reloc_Pass_End() {
  Reloc_State& r = Relocs;
  // A field beyond its section's end (a `disp` back keeps nothing beyond
  // the bytes written after it) is in no file either.
  const Section_State& s = Sections;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < r.Reloc_Count; ++i) {
    const Reloc_Record& rec = r.Reloc_Table[i];
    const uint64_t end = static_cast<uint64_t>(rec.offset) + (rec.type == Reloc_Abs64 ? 8 : 4);
    const bool outside = static_cast<int32_t>(rec.section) <= s.Section_Count &&
                         end > s.Section_Table[rec.section].out;
    if (rec.type == Reloc_Void || outside) continue;
    if (kept != i) r.Reloc_Table[kept] = rec;
    ++kept;
  }
  r.Reloc_Count = kept;
  Overwrites = Overwrite_Index{};
}

uint64_t Reloc_Abs64_Value(uint64_t value) {
  const bool low_dword_only = Current_Format().abs64_low_dword;
  // A small negative value is an address below the section's start in the
  // object: the linked address is above 0, so the carry clears the high dword.
  const bool small_negative = value >> 31 == 0x1FFFFFFFFull;
  return low_dword_only && small_negative ? static_cast<uint32_t>(value) : value;
}

Address_Mix Address_Mix_Of(int32_t net, bool scaled) {
  switch (Current_Format().kind) {
    case Format_Kind::Flat:
      return net == 0 && !scaled ? Address_Mix::Constant : Address_Mix::Address;
    case Format_Kind::Image:
      if (scaled) return Address_Mix::Refused;
      return net == 0 ? Address_Mix::Constant : net == 1 ? Address_Mix::Address : Address_Mix::Refused;
    case Format_Kind::Object:
      break;
  }
  return Address_Mix::Refused;
}

// A value that Address_Mix_Of refused: an error from the pass on that knows
// every address, and no record.
bool Reloc_Target_Refused(uint32_t target_section) {
  if (target_section != Section_Unrelocatable) return false;
  Error_Final("Relocation, this address expression can not be relocated");
  return true;
}

Reloc_Record* Reloc_Add(uint32_t type, uint32_t width, uint32_t target_section) {
  // A displacement of the two-sections form that its emitter did not store
  // as a distance from the field has no relocation (reported once).
  if (Params.mem.two_sections) {
    Params.mem.two_sections = 0;
    target_section = Section_Unrelocatable;
  }
  if (Reloc_Target_Refused(target_section)) return nullptr;
  if (!Width_Fits(type, width)) return nullptr;
  Reloc_Record* rec = Next_Slot();
  if (!rec) return nullptr;
  const Section_State& s = Sections;
  rec->type = type;
  rec->address = s.Location_Counter;
  rec->rva = s.Location_Counter - static_cast<uint32_t>(s.Image_Base);
  rec->section = s.Current_Section;
  rec->offset = s.Section_Write_Offset;
  rec->target_section = target_section;
  return rec;
}

Reloc_Record* Reloc_Add(uint32_t type, uint32_t width) { return Reloc_Add(type, width, Sections.Reloc_Target_Section); }

Reloc_Record* Reloc_Add_Struc_Field(uint32_t instance_address, uint32_t instance_offset, uint32_t field_offset,
                                    uint32_t target_section, uint32_t type) {
  if (Reloc_Target_Refused(target_section)) return nullptr;
  Reloc_Record* rec = Next_Slot();
  if (!rec) return nullptr;
  const Section_State& s = Sections;
  rec->type = type;
  rec->address = instance_address + field_offset;
  rec->rva = rec->address - static_cast<uint32_t>(s.Image_Base);
  rec->section = s.Current_Section;
  rec->offset = instance_offset + field_offset;
  rec->target_section = target_section;
  return rec;
}

void Reloc_Add_Extern(uint32_t rva, uint32_t import_index, uint32_t type) {
  Reloc_Record* rec = Next_Slot();
  if (!rec) return;
  const Section_State& s = Sections;
  rec->type = type;
  rec->rva = rva;
  rec->address = rva + static_cast<uint32_t>(s.Image_Base);
  rec->section = s.Current_Section;
  rec->offset = s.Section_Write_Offset;
  rec->import_index = import_index;
}

void Reloc_Add_Extern_At(uint32_t rva, uint32_t import_index, uint32_t type, uint32_t section, uint32_t offset) {
  Reloc_Record* rec = Next_Slot();
  if (!rec) return;
  rec->type = type;
  rec->rva = rva;
  rec->address = rva + static_cast<uint32_t>(Sections.Image_Base);
  rec->section = section;
  rec->offset = offset;
  rec->import_index = import_index;
}
