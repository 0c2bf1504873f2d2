// Symbols, relocations and file writing shared by the object writers.
#include "output/obj_symbols.h"

#include <algorithm>

#include "base/diag.h"
#include "base/options.h"
#include "base/platform/platform.h"
#include "base/text.h"
#include "model/imports.h"
#include "model/proc.h"
#include "model/relocs.h"
#include "model/sections.h"
#include "model/symbols.h"
#include "output/files.h"
#include "output/writers.h"

namespace {

// The bytes of a PROC, from its start to its `endp` (0 while it has none).
uint32_t Proc_Bytes(int32_t proc) {
  const char* name = nullptr;
  uint32_t length = 0, start = 0, section = 0, end = 0, first = 0, last = 0;
  // Both lookups must succeed or the size is 0. Only the PROC's start and its end are used, and an
  // end not past the start (0 while there is no endp) also gives 0. Example: start 0x40 and end
  // 0x58 give 0x18.
  if (!Proc_At(proc, &name, &length, &start, &section) || !Proc_Extent(proc, &end, &first, &last)) return 0;
  return end > start ? end - start : 0;
}

// The labels' addresses of each section, sorted, gathered once for all the
// exports: a `name:` label outside code holds what lies up to the next label
// or the section's end.
struct Label_Bounds {
  // Set by the first Bytes_From call, so the label tables are built once for each Label_Bounds and
  // reflect the labels as they stand at that moment.
  bool gathered = false;
  std::vector<uint32_t> by_section[Max_Sections];

  uint32_t Bytes_From(uint32_t section_index, uint32_t address) {
    if (!gathered) {
      gathered = true;
      const auto& labels = Symbols.Labels;
      // labels.count is the last index, so the loop is inclusive. Labels in sections at or past
      // Max_Sections, or not assembled, are left out.
      for (int32_t i = 0; i <= labels.count; ++i)
        if (labels[i].section < Max_Sections && Label_Assembled(i))
          by_section[labels[i].section].push_back(labels[i].address);
      // Sorting lets upper_bound find the next label above an address.
      for (std::vector<uint32_t>& v : by_section) std::sort(v.begin(), v.end());
    }
    const std::vector<uint32_t>& addresses = by_section[section_index];
    const Section_Record& r = Sections.Section_Table[section_index];
    uint32_t end = r.address + r.out;
    // upper_bound skips every label at `address`, the export's own included. A label at or past
    // the section's end is ignored. Example: a section at 0x1000 with out 0x200 and labels 0x1000
    // and 0x1010 gives 0x10 for 0x1000 and 0x1F0 for 0x1010.
    auto next = std::upper_bound(addresses.begin(), addresses.end(), address);
    if (next != addresses.end() && *next < end) end = *next;
    // An address at or past the end gives 0 rather than a wrapped size.
    return end > address ? end - address : 0;
  }
};

// An export's symbol: a function (a PROC, a `name:` label in code) or an
// object (a label of data, a member), and its size where it is known.
void Export_Kind(const Export_Record& e, Label_Bounds& bounds, bool* function, uint32_t* size) {
  *function = false;
  *size = 0;
  // A PROC is a function sized from its start to its endp.
  if (e.target_kind == Export_Of_Proc) {
    *function = true;
    *size = Proc_Bytes(e.target);
    return;
  }
  // A member carries its own byte count.
  if (e.target_kind == Export_Of_Member) {
    *size = e.member_bytes;
    return;
  }
  // A negative target names no label: an object of unknown size.
  if (e.target < 0) return;
  // A data label with a known extent keeps that size and stays an object.
  if (Data_Label_Extent(e.target, size)) return;
  const uint32_t section = e.section;
  // Section_Count is the last index, so a section equal to it is still valid.
  if (section > static_cast<uint32_t>(Sections.Section_Count)) return;
  // A label in code is a function whose size stays 0.
  if (Sections.Section_Table[section].section_class == Class_Code) {
    *function = true;
    return;
  }
  *size = bounds.Bytes_From(section, e.address);
}

}  // namespace

int32_t Obj_Globals::Add(const Obj_Global& g) {
  std::string key(g.name, g.length);
  // Names are the key: a name already present adds no entry and returns the earlier entry's index.
  auto found = by_name.find(key);
  if (found != by_name.end()) {
    Obj_Global& kept = list[static_cast<size_t>(found->second)];
    // An undefined entry (an import) is replaced whole by a defined one of the same name. A
    // defined entry is never replaced by an undefined one.
    if (kept.section == Obj_Undefined && g.section != Obj_Undefined) kept = g;
    // The entry named again by an export or a PROC: the same place, whose size is known now.
    else if (kept.size == 0 && g.section == kept.section && g.value == kept.value) kept.size = g.size;
    return found->second;
  }
  const auto index = static_cast<int32_t>(list.size());
  list.push_back(g);
  by_name.emplace(std::move(key), index);
  return index;
}

void Obj_Globals::Build(Obj_Global_Order order) {
  list.clear();
  by_name.clear();
  // One slot per import function, since the count is a last index. Each slot stays -1 until that
  // import gets a symbol.
  import_symbol.assign(static_cast<size_t>(Import_Func_Count() + 1), -1);

  const Entry_Record& entry = Imports.Entry;
  // A numeric entry (section < 0) becomes an absolute symbol that is not a function. A named one
  // is a function of size 0 in its section.
  if (order != Order_Imports_Exports && entry.set && entry.name_length != 0) {
    const bool number = entry.section < 0;
    Add({entry.name, entry.name_length, entry.value, number ? Obj_Absolute : entry.section, !number, 0});
  }
  // One Label_Bounds per Build, so labels are gathered at most once, and only if some export needs
  // them.
  auto add_exports = [this] {
    Label_Bounds bounds;
    for (int32_t i = 0; i <= Export_Count(); ++i) {
      const Export_Record& e = Export_At(i);
      const char* name = e.alias_length ? e.alias : e.name;
      uint32_t length = e.alias_length ? e.alias_length : e.name_length;
      bool function = false;
      uint32_t size = 0;
      Export_Kind(e, bounds, &function, &size);
      Add({name, length, e.address, static_cast<int32_t>(e.section), function, size});
    }
  };
  auto add_imports = [this] {
    for (int32_t i = 0; i <= Import_Func_Count(); ++i) {
      const Import_Function_Record& f = Import_Func_At(i);
      // An unused import gets no symbol, and its import_symbol slot stays -1.
      if (f.use_count == 0) continue;
      const char* name = f.alias_length ? f.alias : f.name;
      uint32_t length = f.alias_length ? f.alias_length : f.name_length;
      // Because Add merges names, an import named like an already added export gets that export's
      // defined entry and index. Imports are given size 4.
      import_symbol[static_cast<size_t>(i)] = Add({name, length, 0, Obj_Undefined, false, 4});
    }
  };
  // The order sets the list order, and whether an export or an import meets an existing name
  // first.
  if (order == Order_Entry_Exports_Imports) {
    add_exports();
    add_imports();
  } else {
    add_imports();
    add_exports();
  }
}

void Obj_Globals::Add_Procs() {
  const char* name = nullptr;
  uint32_t length = 0, address = 0, section = 0;
  // Proc_At is asked for indexes from 0 until it fails. A PROC already added as an export keeps
  // its entry, and only takes the size when that entry's size is 0 at the same place.
  for (int32_t i = 0; Proc_At(i, &name, &length, &address, &section); ++i)
    if (Proc_Assembled(i)) Add({name, length, address, static_cast<int32_t>(section), true, Proc_Bytes(i)});
}

std::vector<const Reloc_Record*> Obj_Section_Relocs(uint32_t section) {
  std::vector<const Reloc_Record*> found;
  const Reloc_State& r = Relocs;
  // A full scan of the table for each call. Records come out in table order.
  for (uint32_t i = 0; i < r.Reloc_Count; ++i)
    if (r.Reloc_Table[i].section == section) found.push_back(&r.Reloc_Table[i]);
  return found;
}

const char* Obj_Section_Name(const Section_Record& r, uint32_t* length) {
  *length = r.output_name_length ? r.output_name_length : r.name_length;
  return r.output_name_length ? r.output_name : r.name;
}

bool Obj_Field_Read(const Section_Record& r, uint32_t offset, uint32_t width, uint64_t* value) {
  // The field must lie inside both the emitted bytes and the buffer, and the 64-bit sums cannot
  // wrap. Bytes are read little-endian: 34 12 with width 2 give 0x1234.
  if (static_cast<uint64_t>(offset) + width > r.out || static_cast<uint64_t>(offset) + width > r.capacity) return false;
  uint64_t v = 0;
  for (uint32_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(r.buffer[offset + i]) << (8 * i);
  *value = v;
  return true;
}

void Obj_Field_Clear(Section_Record& r, uint32_t offset, uint32_t width) {
  // Only the buffer bound is checked. A field beyond capacity is left as it is.
  if (static_cast<uint64_t>(offset) + width > r.capacity) return;
  for (uint32_t i = 0; i < width; ++i) r.buffer[offset + i] = 0;
}

uint32_t Obj_Section_Alignment(const Section_Record& r, uint32_t minimum, uint32_t maximum, const char* format) {
  // x & (~x + 1) keeps the lowest set bit of max_align, so 0x30 gives 0x10. A max_align of 0 takes
  // `minimum`.
  uint32_t align = r.max_align ? (r.max_align & (~r.max_align + 1)) : minimum;
  if (align < minimum) align = minimum;
  if (align > maximum) {
    // Without a format name the clamp is silent.
    if (format) {
      char text[128];
      Str_Format(text, sizeof text, "%s: section alignment too big: %s\r\n", {format, r.name});
      Error_Plain(text);
    }
    align = maximum;
  }
  return align;
}

namespace {

bool Write_Section_Bytes(void* f, const Section_Record& r) {
  const uint32_t from_buffer = r.out < r.capacity ? r.out : r.capacity;
  if (!Output_File_Write(f, r.buffer, from_buffer)) return false;
  // Reserved bytes beyond the buffer read as the section's fill (90h in code).
  uint8_t fill[512];
  Mem_Fill(fill, static_cast<uint8_t>(r.fill_byte), sizeof fill);
  // The fill goes out in chunks of at most 512 bytes: 1300 bytes are written as 512, 512 and 276.
  for (uint32_t left = r.out - from_buffer; left > 0;) {
    uint32_t n = left < sizeof fill ? left : static_cast<uint32_t>(sizeof fill);
    if (!Output_File_Write(f, fill, n)) return false;
    left -= n;
  }
  return true;
}

void Error_Prefixed(const char* prefix, const char* message) {
  char text[96];
  Str_Format(text, sizeof text, "%s%s", {prefix, message});
  Error_Plain(text);
}

}  // namespace

void Obj_Write_File(const char* prefix, const std::vector<Obj_Piece>& pieces) {
  // A sink that ran out of memory stops the writer before any file is created.
  for (const Obj_Piece& p : pieces) {
    if (p.sink && p.sink->failed) {
      Error_Prefixed(prefix, ": not enough memory for output\r\n");
      return;
    }
  }
  char failure[64];
  Str_Format(failure, sizeof failure, "%s: can not create output file\r\n", {prefix});
  void* f = Output_Create(failure);
  if (!f) return;
  bool ok = true;
  for (const Obj_Piece& p : pieces) {
    // The first failed write skips the remaining pieces. The file is closed either way.
    if (!ok) break;
    if (p.sink) ok = Output_File_Write(f, p.sink->data, p.sink->size);
    else if (p.section) ok = Write_Section_Bytes(f, *p.section);
  }
  Output_Close(f);
}

void Obj_Report_Reloc(const char* prefix, const Reloc_Record& rec) {
  Error_Prefixed(prefix, ": unknown relocation type\r\n");
  char detail[96];
  Str_Format(detail, sizeof detail, "\\t\\t type:%u section_id:%u offset:%x", {rec.type, rec.section, rec.offset});
  Print_Err(detail);
}

int Object_Post_Pass() {
  Import_Thunks_Emit();
  // Runs after each pass. It gives -1 once diagnostics have set the stop flag.
  return Diag.Stop_Flag ? -1 : 0;
}
