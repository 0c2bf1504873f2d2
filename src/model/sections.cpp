// Section table, per-format layout, buffer growth and the checked emitter.
#include "model/sections.h"

#include "base/diag.h"
#include "base/options.h"
#include "base/platform/platform.h"
#include "base/text.h"
#include "model/formats.h"
#include "model/relocs.h"

Section_State Sections;
uint32_t Section_First_Bytes = Section_Buffer_Initial;

Section_Record* Section_Current_Record() {
  Section_State& s = Sections;
  if (s.Section_Count < 0 || s.Current_Section > static_cast<uint32_t>(s.Section_Count)) return nullptr;
  return &s.Section_Table[s.Current_Section];
}

namespace {

// The emitter's fast path writes up to the capacity, in a bss section never.
void Sync_Write_End() {
  Section_State& s = Sections;
  const bool known = s.Section_Count >= 0 && s.Current_Section <= static_cast<uint32_t>(s.Section_Count);
  const Section_Record* r = known ? &s.Section_Table[s.Current_Section] : nullptr;
  s.Write_End = r && (r->section_class == Class_Bss || r->rewrite_end != 0) ? 0 : s.Capacity;
}

// Bytes written over bytes an `org` went back over: an address field made
// before holds them no more, so its relocation goes (the linker would add an
// address to what is now another value).
void Forget_Overwritten_Relocs(uint32_t from, uint32_t n) {
  Section_Record* r = Section_Current_Record();
  if (!r || n == 0 || from >= r->rewrite_end) return;
  Reloc_Overwritten(Sections.Current_Section, from, n, r->reloc_mark);
}

void Make_Current(uint32_t index) {
  Section_State& s = Sections;
  Section_Record& r = s.Section_Table[index];
  s.Section_Data_Base = r.buffer;
  s.Capacity = r.capacity;
  s.Section_Write_Offset = r.resume;
  s.Location_Counter = r.saved_location;
  s.Section_Start = r.address;
  s.Current_Section = index;
  s.Statement_Section = static_cast<int32_t>(index);
  Sync_Write_End();
}

void Fill(uint8_t* p, uint8_t b, uint32_t n) { Mem_Fill(p, b, n); }

// Bytes up to the current write offset may have been written.
void Mark_Dirty(Section_Record& r, uint32_t offset) {
  if (offset > r.dirty_end) r.dirty_end = offset < r.capacity ? offset : r.capacity;
}

uint32_t Round_Up(uint32_t v, uint32_t unit) { return (v + unit - 1) & ~(unit - 1); }

}  // namespace

void Section_Table_Reset(uint32_t format) {
  Section_State& s = Sections;
  for (auto& r : s.Section_Table) r = Section_Record{};
  s.Current_Section = 0;
  s.Section_Data_Base = nullptr;
  s.Capacity = 0;
  s.Write_End = 0;
  s.Section_Write_Offset = 0;
  s.Location_Counter = 0;
  s.Section_Start = 0;
  s.Statement_Section = -1;
  s.Bss_Reported_Line = ~0u;
  if (format < Output_Format_Count) {
    const Format_Row& f = Format_Rows[format];
    s.Image_Base = Options.Info_Flags.dll ? f.dll_image_base : f.image_base;
    s.Header_Size = f.header_size;
    s.Section_Step = f.section_step;
  } else {
    Error_Plain("Output: unknown format type\r\n");
  }
  s.Section_Next_Address = static_cast<uint32_t>(s.Image_Base) + s.Header_Size;
}

void Section_Buffers_Free() {
  Section_State& s = Sections;
  for (int32_t i = 0; i <= s.Section_Count && i < static_cast<int32_t>(Max_Sections); ++i) {
    Section_Record& r = s.Section_Table[i];
    if (r.buffer) Mem_Free(r.buffer, r.allocation_tag, r.capacity);
    r.buffer = nullptr;
    r.capacity = 0;
  }
  s.Section_Data_Base = nullptr;
  s.Capacity = 0;
  s.Write_End = 0;
}

void Section_Layout_Pass() {
  Section_State& s = Sections;
  if (s.Section_Count < 0) return;
  uint32_t base = static_cast<uint32_t>(s.Image_Base) + s.Header_Size;
  uint32_t previous = 0;
  bool beyond = false;
  for (int32_t i = 0; i <= s.Section_Count; ++i) {
    Section_Record& r = s.Section_Table[i];
    // Addresses are 32 bits wide: a section that the last pass ended
    // beyond 4 GiB would wrap them.
    const uint64_t start = (uint64_t{base} + previous + 4095) / 4096 * 4096;
    if (start + r.out > 0x100000000ull && !beyond) {
      beyond = true;
      Error_Text("Section, addresses go beyond 4 GiB: ", r.name, r.name_length);
      Diag.Stop_Flag += 1;
    }
    uint32_t address = Round_Up(base + previous, 4096);
    base = address;
    r.address = address;
    r.rva = address - static_cast<uint32_t>(s.Image_Base);
    uint32_t size = r.out;
    if (r.min_value != 0) {
      if (r.out < r.min_value) size = r.min_value;
      else Warning_Hex("Section min value overflow.", r.out);
    }
    r.virtual_size = Round_Up(size, 4096);
    if (r.virtual_size == 0) r.virtual_size = 4096;
    previous = r.virtual_size;
    r.old_out = r.out;
    r.max_align = 0;
    r.raw_size = Round_Up(r.out, 512);
    r.out = r.resume = r.high_water = r.reloc_mark = r.rewrite_end = 0;
    r.saved_location = address;
  }
  Make_Current(0);
  s.Statement_Section = -1;  // no line of this pass has named a section yet
  s.Bss_Reported_Line = ~0u;
}

void Section_Pass_Start() {
  if (Current_Format().laid_out) Section_Layout_Pass();
  else Section_Reset_Pass();
}

void Section_Reset_Pass() {
  Section_State& s = Sections;
  if (s.Section_Count < 0) return;
  for (int32_t i = 0; i <= s.Section_Count; ++i) {
    Section_Record& r = s.Section_Table[i];
    r.old_out = r.out;
    r.rva = r.address = r.virtual_size = r.raw_size = r.out = r.saved_location = 0;
    r.resume = r.high_water = r.reloc_mark = r.rewrite_end = 0;
    r.max_align = 0;
  }
  Make_Current(0);
  s.Statement_Section = -1;
  s.Bss_Reported_Line = ~0u;
}

void Section_Refill_Buffers() {
  Section_State& s = Sections;
  for (int32_t i = 0; i <= s.Section_Count; ++i) {
    Section_Record& r = s.Section_Table[i];
    if (!r.buffer) continue;
    Fill(r.buffer, static_cast<uint8_t>(r.fill_byte), r.dirty_end);
    r.dirty_end = 0;
  }
}

void Section_Sizes_Changed() {
  Section_State& s = Sections;
  for (int32_t i = 0; i <= s.Section_Count; ++i)
    if (s.Section_Table[i].out != s.Section_Table[i].old_out) Pass.Change_Counter += 1;
}

void Section_Note_Disp_Back() {
  Section_Record* r = Section_Current_Record();
  if (!r) return;
  if (Sections.Section_Write_Offset > r->rewrite_end) r->rewrite_end = Sections.Section_Write_Offset;
  r->reloc_mark = Relocs.Reloc_Count;
  Sync_Write_End();
}

void Section_Note_Org_Back() {
  Section_Record* r = Section_Current_Record();
  if (!r) return;
  if (Sections.Section_Write_Offset > r->high_water) r->high_water = Sections.Section_Write_Offset;
  Section_Note_Disp_Back();
}

void Section_Save_Current() {
  Section_Record* r = Section_Current_Record();
  if (!r) return;
  // An `org` back leaves the bytes beyond the write position in the section.
  const uint32_t at = Sections.Section_Write_Offset;
  r->resume = at;
  r->out = at > r->high_water ? at : r->high_water;
  r->saved_location = Sections.Location_Counter;
  Mark_Dirty(*r, r->out);
}

namespace {
// A section header that holds only the first bytes of a name (16 in
// Mach-O, the one format that cuts names): two names alike in those would
// be one section name in the file.
void Name_Field_Clash(const char* name, uint32_t length) {
  const uint32_t field = Current_Format().section_name_field;
  if (field == 0 || length < field) return;
  const Section_State& s = Sections;
  for (int32_t i = 0; i <= s.Section_Count; ++i) {
    const Section_Record& r = s.Section_Table[i];
    if (r.name_length < field || !Str_Equal(r.name, field, name, field)) continue;
    char both[2 * Section_Name_Size + 2];
    uint32_t n = 0;
    for (uint32_t k = 0; k < r.name_length; ++k) both[n++] = r.name[k];
    both[n++] = ',';
    both[n++] = ' ';
    for (uint32_t k = 0; k < length; ++k) both[n++] = name[k];
    Error_Text("Section, names alike in the 16 bytes a Mach-O section name holds: ", both, n);
    return;
  }
}
}  // namespace

int Section_Create(const char* name, uint32_t length) {
  if (Pass.Pass_Number != 1) return 0;
  Section_State& s = Sections;
  if (s.Section_Count + 1 >= static_cast<int32_t>(Max_Sections)) {
    Error_Text("Section, limit reached: ", name, length);
    Diag.Stop_Flag += 1;
    return -1;
  }
  if (length >= Section_Name_Size) {
    Error_Text("Section, name too long: ", name, length);
    Diag.Stop_Flag += 1;
    return -1;
  }
  Name_Field_Clash(name, length);  // reported; the section is made all the same
  auto* buffer = static_cast<uint8_t*>(Mem_Alloc(Section_First_Bytes));
  if (!buffer) {
    Error_Msg("Section, not enough memory. ");
    Diag.Stop_Flag += 1;
    return -1;
  }
  Fill(buffer, 0, Section_First_Bytes);
  s.Section_Count += 1;
  Section_Record& r = s.Section_Table[s.Section_Count];
  r = Section_Record{};
  Str_Copy_Nr(name, r.name, length);
  r.name[length] = 0;
  r.name_length = length;
  r.characteristics = Code_Characteristics;
  r.capacity = Section_First_Bytes;
  r.buffer = buffer;
  r.address = s.Section_Next_Address;
  r.saved_location = r.address;
  r.rva = r.address - static_cast<uint32_t>(s.Image_Base);
  s.Section_Next_Address += s.Section_Step;
  Make_Current(static_cast<uint32_t>(s.Section_Count));
  return 0;
}

bool Section_Exists(const char* name, uint32_t length) {
  const Section_State& s = Sections;
  for (int32_t i = 0; i <= s.Section_Count; ++i)
    if (Str_Equal(s.Section_Table[i].name, s.Section_Table[i].name_length, name, length)) return true;
  return false;
}

int Section_Select(const char* name, uint32_t length) {
  Section_State& s = Sections;
  Section_Save_Current();
  for (int32_t i = 0; i <= s.Section_Count; ++i) {
    const Section_Record& r = s.Section_Table[i];
    if (Str_Equal(r.name, r.name_length, name, length)) {
      Make_Current(static_cast<uint32_t>(i));
      return 0;
    }
  }
  Error_Text("Section, name not defined: ", name, length);
  return -1;
}

int Section_Grow(uint32_t need) {
  Section_State& s = Sections;
  Section_Record* r = Section_Current_Record();
  if (!r || !r->buffer) return -1;
  const uint64_t required = static_cast<uint64_t>(r->capacity) + need;
  if (need < Section_Grow_Minimum) need = Section_Grow_Minimum;
  const uint64_t wanted = static_cast<uint64_t>(r->capacity) + need;
  // At least doubling, so that growth costs O(size) copies in all; never
  // beyond the limit, and a request beyond it fails at once.
  uint64_t bigger = wanted > 2ull * r->capacity ? wanted : 2ull * r->capacity;
  if (bigger > Section_Buffer_Limit) bigger = Section_Buffer_Limit;
  // A zero fill comes with the memory: untouched pages cost nothing.
  const bool zero = r->fill_byte == 0;
  uint8_t* grown = nullptr;
  if (required <= Section_Buffer_Limit && bigger > r->capacity)
    grown = static_cast<uint8_t*>(zero ? Mem_Alloc_Zero(static_cast<uint32_t>(bigger))
                                       : Mem_Alloc(static_cast<uint32_t>(bigger)));
  need = static_cast<uint32_t>(bigger - r->capacity);
  if (!grown) {
    Error_Msg("Section, not enough memory. ");
    Diag.Stop_Flag += 1;
    return -1;
  }
  for (uint32_t i = 0; i < r->capacity; ++i) grown[i] = r->buffer[i];
  if (!zero) Fill(grown + r->capacity, static_cast<uint8_t>(r->fill_byte), need);
  Mem_Free(r->buffer, r->allocation_tag, r->capacity);
  r->buffer = grown;
  r->capacity = static_cast<uint32_t>(bigger);
  s.Section_Data_Base = grown;
  s.Capacity = r->capacity;
  Sync_Write_End();
  return 0;
}

int Section_Ensure_Space(uint32_t n, uint32_t margin, uint32_t grow) {
  Section_State& s = Sections;
  if (!s.Section_Data_Base) return 0;
  // Reserved bytes may have taken the write offset beyond the buffer.
  if (s.Section_Write_Offset >= s.Capacity) return Emit_Room(n) ? 0 : -1;
  const uint32_t free_bytes = s.Capacity - s.Section_Write_Offset;
  if (free_bytes > n && (free_bytes - n >= margin || s.Capacity >= Section_Buffer_Limit)) return 0;
  return Section_Grow(grow);
}

int Section_Ensure_Page() {
  Section_State& s = Sections;
  if (!s.Section_Data_Base) return 0;
  // A buffer at the limit stays: the checked emitter refuses what does not fit.
  // Reserved bytes beyond the buffer leave it as it is: it grows when bytes
  // are written there.
  if (s.Section_Write_Offset >= s.Capacity) return 0;
  if (s.Capacity - s.Section_Write_Offset < 4096 && s.Capacity < Section_Buffer_Limit) return Section_Grow(1);
  return 0;
}

// ---- The checked emitter ----------------------------------------------------------

bool Emit_Room(uint32_t n) {
  if (Sections.Write_End == 0 && Sections.Section_Data_Base)
    Forget_Overwritten_Relocs(Sections.Section_Write_Offset, n);
  return Emit_Room_Only(n);
}

bool Emit_Room_Only(uint32_t n) {
  Section_State& s = Sections;
  if (!s.Section_Data_Base) return false;
  uint64_t end = static_cast<uint64_t>(s.Section_Write_Offset) + n;
  if (end <= s.Capacity) return true;
  if (end > Section_Buffer_Limit) {
    Error_Msg("Section, not enough memory. ");
    Diag.Stop_Flag += 1;
    return false;
  }
  // Room for the next statements too, so that no second growth (and copy of
  // the whole buffer) follows at once; near the limit, the limit.
  const uint64_t target = end + Section_Grow_Minimum <= Section_Buffer_Limit ? end + 4096 : Section_Buffer_Limit;
  return Section_Grow(static_cast<uint32_t>(target - s.Capacity)) == 0;
}

bool Section_Refuse_Bss_Data() {
  Section_Record* r = Section_Current_Record();
  if (!r || r->section_class != Class_Bss) return false;
  Section_State& s = Sections;
  if (s.Bss_Reported_Line != Pass.Line_Counter) {
    s.Bss_Reported_Line = Pass.Line_Counter;
    Error_Text("Section, a bss section only reserves, use ? or rb: ", r->name, r->name_length);
  }
  return true;
}

bool Emit_Write_Room(uint32_t n) {
  // The bytes still go in, so that the layout of the pass holds; no bytes
  // (a fill of count 0) are no data.
  if (Sections.Write_End == 0 && n != 0) Section_Refuse_Bss_Data();
  return Emit_Room(n);
}

void Emit_Bytes(const void* data, uint32_t n) {
  Section_State& s = Sections;
  if (!Emit_Fits(n) && !Emit_Write_Room(n)) return;
  const auto* p = static_cast<const uint8_t*>(data);
  uint8_t* out = s.Section_Data_Base + s.Section_Write_Offset;
  for (uint32_t i = 0; i < n; ++i) out[i] = p[i];
  s.Section_Write_Offset += n;
  s.Location_Counter += n;
}

void Emit_U16(uint32_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  Emit_Bytes(b, 2);
}

void Emit_U32(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  Emit_Bytes(b, 4);
}

void Emit_U64(uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  Emit_Bytes(b, 8);
}

int Emit_Reserve(uint32_t n) {
  Section_State& s = Sections;
  // Reserved bytes read as the fill byte, as the buffer beyond its capacity
  // does: the buffer grows only when bytes are written after them.
  if (!s.Section_Data_Base) return -1;
  if (static_cast<uint64_t>(s.Section_Write_Offset) + n > Section_Buffer_Limit) {
    Error_Msg("Section, not enough memory. ");
    Diag.Stop_Flag += 1;
    return -1;
  }
  s.Section_Write_Offset += n;
  s.Location_Counter += n;
  return 0;
}

void Emit_Repeat(uint8_t b, uint32_t n) {
  Section_State& s = Sections;
  if (!Emit_Fits(n) && !Emit_Write_Room(n)) return;
  Fill(s.Section_Data_Base + s.Section_Write_Offset, b, n);
  s.Section_Write_Offset += n;
  s.Location_Counter += n;
}

void Emit_Patch(uint32_t offset, const void* data, uint32_t n) {
  Section_State& s = Sections;
  if (!s.Section_Data_Base || static_cast<uint64_t>(offset) + n > s.Section_Write_Offset ||
      static_cast<uint64_t>(offset) + n > s.Capacity)
    return;
  Section_Refuse_Bss_Data();
  Forget_Overwritten_Relocs(offset, n);
  const auto* src = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < n; ++i) s.Section_Data_Base[offset + i] = src[i];
}

bool Section_Access_Address(uint64_t address, void* data, uint32_t n, bool write) {
  Section_State& s = Sections;
  // The section's bytes run from `start` for `size` bytes; reserved bytes
  // may lie beyond its buffer and read as its fill. Offsets only: an address
  // below the start, or a length past the end, must not wrap into a pass.
  auto access = [&](uint32_t index, uint32_t start, uint32_t size) {
    const Section_Record& r = s.Section_Table[index];
    if (!r.buffer || address < start) return false;
    const uint64_t offset = address - start;
    if (offset > size || n > size - offset) return false;
    if (write) {
      // Pass 1's addresses are provisional: a bss section found by one is
      // refused from pass 2 on, as an address found nowhere is.
      if (r.section_class == Class_Bss && Pass.Pass_Number == 1) return true;
      // Found: a buffer that can not grow to the bytes is reported there.
      Section_Record_Write(index, static_cast<uint32_t>(offset), data, n);
      return true;
    }
    auto* bytes = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < n; ++i)
      bytes[i] = offset + i < r.capacity ? r.buffer[offset + i] : static_cast<uint8_t>(r.fill_byte);
    return true;
  };
  // Bytes an `org` went back over are the section's too.
  Section_Record* current = Section_Current_Record();
  const uint32_t at = s.Section_Write_Offset;
  const uint32_t end = current && current->high_water > at ? current->high_water : at;
  if (current && s.Section_Data_Base && s.Location_Counter >= at &&
      access(s.Current_Section, s.Location_Counter - at, end))
    return true;
  for (int32_t i = 0; i <= s.Section_Count; ++i) {
    const Section_Record& r = s.Section_Table[i];
    if (static_cast<uint32_t>(i) == s.Current_Section || r.saved_location < r.resume) continue;
    if (access(static_cast<uint32_t>(i), r.saved_location - r.resume, r.out)) return true;
  }
  return false;
}

// ---- Section classes ----------------------------------------------------------------

// Makes every byte from the write offset on read as `fill`.
void Section_Set_Fill(Section_Record& r, uint8_t fill) {
  if (!r.buffer) return;
  // Reserved bytes beyond the buffer keep the fill they were reserved with.
  if (Sections.Section_Write_Offset > r.capacity && !Emit_Room(0)) return;
  uint32_t from = Sections.Section_Write_Offset;
  if (r.high_water > from) from = r.high_water;  // bytes an `org` went back over stay
  if (from > r.capacity) from = r.capacity;
  Mark_Dirty(r, from);
  uint32_t to = r.fill_byte == fill ? r.dirty_end : r.capacity;
  if (to > from) Fill(r.buffer + from, fill, to - from);
  r.fill_byte = fill;
  r.dirty_end = from;
}

// A section has one class: the bytes given under one would be written as
// another's. Once a statement of this pass gave it, another is refused.
bool Section_Set_Class(uint32_t section_class, uint32_t characteristics) {
  Section_Record* r = Section_Current_Record();
  if (!r) return false;
  if (r->section_class != section_class && r->class_pass == Pass.Pass_Number) {
    Error_Text("Section, already has another class: ", r->name, r->name_length);
    return false;
  }
  r->class_pass = Pass.Pass_Number;
  r->section_class = section_class;
  r->characteristics = characteristics;
  if (section_class != Class_Code && r->fill_byte != 0) Section_Set_Fill(*r, 0);
  Sync_Write_End();
  return true;
}

// ---- Post-pass builders ------------------------------------------------------------

int Section_Record_Write(uint32_t index, uint32_t offset, const void* data, uint32_t n) {
  Section_State& s = Sections;
  if (static_cast<int32_t>(index) > s.Section_Count) return -1;
  Section_Record& r = s.Section_Table[index];
  uint64_t end = static_cast<uint64_t>(offset) + n;
  if (!r.buffer || end > Section_Buffer_Limit) {
    Error_Msg("Section, not enough memory. ");
    Diag.Stop_Flag += 1;
    return -1;
  }
  if (end > r.capacity) {
    uint64_t bigger = r.capacity + (end - r.capacity > Section_Grow_Minimum ? end - r.capacity : Section_Grow_Minimum);
    if (bigger > Section_Buffer_Limit) bigger = Section_Buffer_Limit;
    auto* grown = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint32_t>(bigger)));
    if (!grown) {
      Error_Msg("Section, not enough memory. ");
      Diag.Stop_Flag += 1;
      return -1;
    }
    for (uint32_t i = 0; i < r.capacity; ++i) grown[i] = r.buffer[i];
    Fill(grown + r.capacity, static_cast<uint8_t>(r.fill_byte), static_cast<uint32_t>(bigger - r.capacity));
    // A current block that shows this buffer follows it; its offsets stay.
    if (s.Section_Data_Base == r.buffer) {
      s.Section_Data_Base = grown;
      s.Capacity = static_cast<uint32_t>(bigger);
      Sync_Write_End();
    }
    Mem_Free(r.buffer, r.allocation_tag, r.capacity);
    r.buffer = grown;
    r.capacity = static_cast<uint32_t>(bigger);
  }
  if (n != 0 && r.section_class == Class_Bss)
    Error_Text("Section, a bss section only reserves, use ? or rb: ", r.name, r.name_length);
  const auto* b = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < n; ++i) r.buffer[offset + i] = b[i];
  Mark_Dirty(r, static_cast<uint32_t>(end));
  return 0;
}

bool Align_Location(uint64_t n) {
  if (n <= 1) return true;
  Section_State& s = Sections;
  const uint64_t lc = s.Location_Counter;
  const uint64_t aligned = (lc + n - 1) / n * n;
  if (aligned > 0xFFFFFFFFull) return false;
  if (s.Section_Count >= 0 && s.Current_Section < Max_Sections) {
    Section_Record& r = s.Section_Table[s.Current_Section];
    if (n > r.max_align) r.max_align = static_cast<uint32_t>(n);
  }
  if (aligned != lc) return Emit_Reserve(static_cast<uint32_t>(aligned - lc)) == 0;
  return true;
}
