// COFF symbol and string tables for the COFF writer and the PE32 debug symbols.
#include "output/coff_symbols.h"

#include <string>
#include <unordered_set>

#include "lang/file_tables.h"
#include "model/proc.h"
#include "model/sections.h"
#include "model/symbols.h"
#include "output/obj_symbols.h"

namespace {

constexpr uint32_t Class_External = 2, Class_Static = 3, Class_Function = 0x65, Class_File = 0x67;
constexpr uint32_t Type_Function = 0x20;
constexpr int32_t Section_Debug = -2;

}  // namespace

// The string table opens with its own 4-byte length, so an empty table is 4 bytes long and every
// string offset is at least 4.
Coff_Symbol_Table::Coff_Symbol_Table() { strings.U32(4); }

// Returns the offset of the NUL-terminated copy and rewrites the length at offset 0 each time:
// adding "ab" to a fresh table returns 4 and sets the length to 7.
uint32_t Coff_Symbol_Table::String(const char* text, uint32_t length) {
  const uint32_t at = strings.size;
  strings.Append(text, length);
  strings.U8(0);
  strings.Patch_U32(0, strings.size);
  return at;
}

// Long-name form: four zero bytes, then the name's string table offset in place of an inline name.
uint32_t Coff_Symbol_Table::Add(uint32_t name, uint32_t value, int32_t section_number, uint32_t type,
                                uint32_t storage, uint32_t aux) {
  symbols.U32(0);
  symbols.U32(name);
  return Add_Fields(value, section_number, type, storage, aux);
}

// Up to 8 bytes of the name are stored inline and zero-padded; a name of exactly 8 bytes has no
// NUL.
uint32_t Coff_Symbol_Table::Add_Short(const char* name, uint32_t value, int32_t section_number, uint32_t type,
                                      uint32_t storage, uint32_t aux) {
  char field[8] = {};
  for (uint32_t i = 0; i < 8 && name[i]; ++i) field[i] = name[i];
  symbols.Append(field, 8);
  return Add_Fields(value, section_number, type, storage, aux);
}

// Returns the new symbol's index and counts only that symbol; the auxiliary records announced by
// aux are appended and counted by the caller.
uint32_t Coff_Symbol_Table::Add_Fields(uint32_t value, int32_t section_number, uint32_t type, uint32_t storage,
                                       uint32_t aux) {
  symbols.U32(value);
  symbols.U16(static_cast<uint32_t>(section_number));
  symbols.U16(type);
  symbols.U8(storage);
  symbols.U8(aux);
  return count++;
}

// Each pair patches a 32-bit word at that byte offset within one zeroed auxiliary record.
void Coff_Symbol_Table::Aux(std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
  const uint32_t at = symbols.size;
  symbols.Append_Zero(Coff_Symbol_Bytes);
  for (const auto& [offset, value] : words) symbols.Patch_U32(at + offset, value);
  count += 1;
}

namespace {

struct Builder {
  Coff_Symbol_Table& t;
  uint32_t bias;      // subtracted from addresses: the image base in an image
  uint32_t local;     // the storage class of what is not exported
  // Names that already have a symbol; Program adds each name only once.
  std::unordered_set<std::string> taken;

  // A ".file" record: the name and a NUL in as many auxiliary records as they fill.
  void File(const std::string& name) {
    const auto length = static_cast<uint32_t>(name.size());
    // One byte beyond the name is reserved for its NUL, so a name exactly one record long takes
    // two records.
    const uint32_t aux = length / Coff_Symbol_Bytes + 1;
    t.Add_Short(".file", 0, Section_Debug, 0, Class_File, aux);
    t.symbols.Append(name.data(), length);
    t.symbols.Append_Zero(aux * Coff_Symbol_Bytes - length);
    // Add_Short counted only the .file symbol itself, not the records holding the name.
    t.count += aux;
  }

  // A plain symbol of the program, unless its name is given already.
  void Program(const std::string& name, uint32_t address, uint32_t section) {
    if (!taken.insert(name).second) return;
    // COFF section numbers start at 1, hence section + 1.
    t.Add(t.String(name.data(), static_cast<uint32_t>(name.size())), address - bias,
          static_cast<int32_t>(section) + 1, Type_Function, local);
  }

  // -dbg2: the function symbol, its definition record, .bf, .lf and .ef with
  // the source lines of `proc` and `endp`. Returns the function symbol.
  uint32_t Function(const std::string& name, int32_t proc, uint32_t start, uint32_t section, uint32_t storage) {
    uint32_t end = 0, first = 0, last = 0;
    Proc_Extent(proc, &end, &first, &last);
    const auto number = static_cast<int32_t>(section) + 1;
    const uint32_t index = t.Add(t.String(name.data(), static_cast<uint32_t>(name.size())), start - bias, number,
                                 Type_Function, storage, 1);
    // Word 0 points at the .bf symbol two entries on, past this aux record, and word 4 holds the
    // size. Word 12 is filled in later with the next function's index.
    t.Aux({{0, index + 2}, {4, end > start ? end - start : 0}});
    t.Add_Short(".bf", 0, number, 0, Class_Function, 1);
    t.Aux({{4, first}});
    t.Add_Short(".lf", 0, number, 0, Class_Function, 0);
    t.Add_Short(".ef", 0, number, 0, Class_Function, 1);
    t.Aux({{4, last}});
    return index;
  }
};

}  // namespace

void Coff_Build_Symbols(Coff_Symbol_Table& t, const Obj_Globals& globals, Coff_Table_Kind kind) {
  const Section_State& ss = Sections;
  // In an image, addresses lose the image base and unexported symbols are external; in an object
  // they are static.
  Builder b{t, kind.image ? static_cast<uint32_t>(ss.Image_Base) : 0,
            kind.image ? Class_External : Class_Static, {}};
  // Function records are written only into an object, at debug level 2.
  const bool functions = !kind.image && kind.debug == 2;

  if (kind.debug && !kind.image)
    for (uint32_t i = 0; i < File_Table_Size(); ++i) b.File(File_Table_At(i).name);

  // The COFF writer adds a section's number to first_section to find that section's symbol.
  t.first_section = t.count;
  const auto sections = static_cast<uint32_t>(ss.Section_Count + 1);
  t.section_string.resize(sections);
  for (uint32_t i = 0; i < sections; ++i) {
    const Section_Record& r = ss.Section_Table[i];
    uint32_t length = 0;
    const char* name = Obj_Section_Name(r, &length);
    // Kept so that a section name over 8 bytes can be written as "/offset" in the section table.
    t.section_string[i] = t.String(name, length);
    t.Add(t.section_string[i], kind.image ? r.rva : 0, static_cast<int32_t>(i + 1), 0, Class_Static);
  }

  // Under -dbg2 a defined global that names a PROC is that PROC's function symbol.
  std::unordered_set<std::string> procs;
  const char* name = nullptr;
  uint32_t length = 0, address = 0, section = 0;
  if (functions)
    for (int32_t i = 0; Proc_At(i, &name, &length, &address, &section); ++i)
      if (Proc_Assembled(i)) procs.emplace(name, length);
  t.global_symbol.assign(globals.list.size(), -1);
  for (size_t g = 0; g < globals.list.size(); ++g) {
    const Obj_Global& s = globals.list[g];
    std::string key(s.name, s.length);
    b.taken.insert(key);
    // Left at -1 here; the PROC loop below gives it the index of the function symbol.
    if (s.section >= 0 && procs.count(key)) continue;
    // Undefined names get section 0 and value 0, and absolute names get section -1. Only
    // section-relative values lose the bias.
    int32_t number = s.section == Obj_Undefined ? 0 : s.section == Obj_Absolute ? -1 : s.section + 1;
    uint32_t value = s.section == Obj_Undefined ? 0 : static_cast<uint32_t>(s.value);
    if (s.section >= 0) value -= b.bias;
    t.global_symbol[g] = static_cast<int32_t>(t.Add(t.String(s.name, s.length), value, number, Type_Function,
                                                    Class_External));
  }
  if (!kind.debug) return;

  // A PROC's local labels as "proc.label": in an image right after the PROC,
  // in an object after all PROCs.
  auto local_labels = [&](int32_t proc, const char* proc_name, uint32_t proc_length, uint32_t proc_section) {
    const char* label = nullptr;
    uint32_t label_length = 0, label_address = 0;
    for (uint32_t k = 0; Proc_Local_Label_At(proc, k, &label, &label_length, &label_address); ++k)
      if (Proc_Local_Label_Assembled(proc, k))
        b.Program(std::string(proc_name, proc_length) + "." + std::string(label, label_length), label_address,
                  proc_section);
  };
  int32_t previous = -1;  // the function symbol whose next-function field is open
  for (int32_t i = 0; Proc_At(i, &name, &length, &address, &section); ++i) {
    if (!Proc_Assembled(i)) continue;
    std::string key(name, length);
    if (!functions) {
      b.Program(key, address, section);
      if (kind.image) local_labels(i, name, length, section);
      continue;
    }
    const auto global = globals.by_name.find(key);
    const bool exported = global != globals.by_name.end() && globals.list[static_cast<size_t>(global->second)].section >= 0;
    // Exported names are already in taken from the globals loop, so only the other names are
    // checked for duplicates.
    if (!exported && !b.taken.insert(key).second) continue;
    const uint32_t index = b.Function(key, i, address, section, exported ? Class_External : b.local);
    if (exported) t.global_symbol[static_cast<size_t>(global->second)] = static_cast<int32_t>(index);
    // The previous function's aux record sits right after it: with previous = 5 the record is
    // entry 6, and byte 12 in it becomes this function's index.
    if (previous >= 0) t.symbols.Patch_U32((static_cast<uint32_t>(previous) + 1) * Coff_Symbol_Bytes + 12, index);
    previous = static_cast<int32_t>(index);
  }
  if (!kind.image)
    for (int32_t i = 0; Proc_At(i, &name, &length, &address, &section); ++i)
      if (Proc_Assembled(i)) local_labels(i, name, length, section);
  const Symbol_Table<Label_Record>& labels = Symbols.Labels;
  // Plain labels come last; a name already taken by a global, a PROC or a local label is skipped.
  for (int32_t i = 0; i <= labels.count; ++i)
    if (Label_Assembled(i)) b.Program(std::string(labels.Name(i), labels.Name_Length(i)), labels[i].address, labels[i].section);
}
