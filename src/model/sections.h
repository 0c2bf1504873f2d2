// Section table and the current-section block. Every byte the assembler
// produces goes through the checked emitter below into the current section's
// buffer, which grows as needed; nothing writes section memory directly.
#pragma once
#include <cstdint>

constexpr uint32_t Max_Sections = 64;
constexpr uint32_t Section_Name_Size = 32;
constexpr uint32_t Section_Buffer_Initial = 0x100000;  // 1 MiB
constexpr uint32_t Section_Grow_Minimum = 0x80000;     // 512 KiB
constexpr uint32_t Section_Buffer_Limit = 0x40000000;  // 1 GiB: a section never grows beyond

enum Section_Class : uint32_t {
  Class_Code = 0, Class_Data = 1, Class_Bss = 2, Class_Imports = 3, Class_Rsrc = 4, Class_Exports = 5,
  Class_Relocs = 6, Class_Omf_Only = 7, Class_Debug = 8,
};

// The PE/COFF flags of a code section (CODE, EXECUTE, READ). A section is
// code until a class keyword says otherwise, in every format alike.
constexpr uint32_t Code_Characteristics = 0x60000020;

struct Section_Record {
  char name[Section_Name_Size];
  uint32_t name_length;
  char output_name[Section_Name_Size];
  uint32_t output_name_length;
  uint32_t rva;
  uint32_t address;
  uint32_t virtual_size;
  uint32_t raw_size;
  uint32_t section_class;
  uint32_t characteristics;
  uint32_t allocation_tag;
  uint32_t capacity;
  uint8_t* buffer;
  uint32_t old_out;
  uint32_t out;
  uint32_t saved_location;
  uint32_t min_value;
  uint32_t fill_byte;  // what reserved, unwritten bytes read as (90h in code)
  uint32_t dirty_end;  // every byte from here to the capacity holds fill_byte
  uint32_t max_align;  // the largest `align` (or PROC alignment) seen in the section
  uint32_t resume;      // the write position to go on at when selected again
  uint32_t high_water;  // the highest write position an `org` went back from
  uint32_t reloc_mark;   // relocations before this one were made before the last `org`/`disp` back
  uint32_t rewrite_end;  // the highest write position an `org` or `disp` went back from
  uint32_t class_pass;  // the pass whose statement gave the section its class (0 none)
};

struct Section_State {
  Section_Record Section_Table[Max_Sections];
  int32_t Section_Count = -1;
  // the current-section block
  uint8_t* Section_Data_Base = nullptr;
  uint32_t Capacity = 0;
  // What the checked emitter writes up to without its slow path: the
  // capacity, or 0 in a bss section, whose bytes are only reserved, and in
  // a section an `org` went back in, whose writes may cover address fields.
  uint32_t Write_End = 0;
  uint32_t Section_Write_Offset = 0;
  uint32_t Location_Counter = 0;
  uint32_t Section_Start = 0;
  uint64_t Image_Base = 0;
  uint32_t Header_Size = 0;
  uint32_t Section_Step = 0;
  uint32_t Reloc_Target_Section = 0;
  uint32_t Current_Section = 0;
  int32_t Statement_Section = -1;
  uint32_t Section_Next_Address = 0;
  uint32_t Bss_Reported_Line = ~0u;  // the line of this pass that bss data was reported on
};
extern Section_State Sections;

// Bytes of a new section's first buffer (Section_Buffer_Initial). The fuzz
// harness lowers it, so that an input does not pay for a megabyte it never
// writes; the buffer grows the same way from any size.
extern uint32_t Section_First_Bytes;

void Section_Table_Reset(uint32_t format);
// Before an `org` moves the write position back: the bytes up to here stay
// part of the section (its size is its highest write position).
void Section_Note_Org_Back();
// `disp` went back: the bytes written from here on replace those there.
void Section_Note_Disp_Back();
void Section_Buffers_Free();
// At every pass start: the sections of a format that lays them out take
// their addresses from the sizes of the pass before (Section_Layout_Pass);
// the others start again at 0 (Section_Reset_Pass).
void Section_Pass_Start();
void Section_Layout_Pass();
void Section_Reset_Pass();
void Section_Sizes_Changed();
int Section_Create(const char* name, uint32_t length);
bool Section_Exists(const char* name, uint32_t length);
int Section_Select(const char* name, uint32_t length);
// The current section's record; nullptr before the first section.
Section_Record* Section_Current_Record();
// Every byte from the write offset on reads as `fill`.
void Section_Set_Fill(Section_Record& r, uint8_t fill);
// A section has one class: the bytes given under one would be written as
// another's. Once a statement of this pass gave it, another is refused.
bool Section_Set_Class(uint32_t section_class, uint32_t characteristics);
void Section_Save_Current();
int Section_Ensure_Space(uint32_t n, uint32_t margin, uint32_t grow);
int Section_Ensure_Page();
int Section_Grow(uint32_t need);
// Refills every section buffer with its fill byte, so that bytes a pass
// reserves without writing never keep what an earlier layout left there.
void Section_Refill_Buffers();

inline bool Section_Has_Buffer() { return Sections.Section_Data_Base != nullptr; }

// ---- The checked emitter ---------------------------------------------------------
// Each call appends at Section_Write_Offset and advances it together with
// Location_Counter. The buffer grows when the bytes do not fit; when there is
// no section or no memory, nothing is written and the counters stay.

bool Emit_Room(uint32_t n);  // slow path: grows the buffer
// As Emit_Room, for room whose bytes may stay as they are (a structure's
// `?` items): the address fields there keep their relocations.
bool Emit_Room_Only(uint32_t n);
// The slow path of a write: refuses bytes in a bss section, then Emit_Room.
bool Emit_Write_Room(uint32_t n);

// True when n bytes can be written at once (never in a bss section).
inline bool Emit_Fits(uint32_t n) {
  Section_State& s = Sections;
  return s.Section_Data_Base && static_cast<uint64_t>(s.Section_Write_Offset) + n <= s.Write_End;
}

// Reports bytes written into the current section when it is a bss section
// (once a line); true when it is one.
bool Section_Refuse_Bss_Data();

inline void Emit_Byte(uint8_t b) {
  Section_State& s = Sections;
  if (!Emit_Fits(1) && !Emit_Write_Room(1)) return;
  s.Section_Data_Base[s.Section_Write_Offset++] = b;
  s.Location_Counter += 1;
}

void Emit_Bytes(const void* data, uint32_t n);
void Emit_U16(uint32_t v);
void Emit_U32(uint32_t v);
void Emit_U64(uint64_t v);
// Reserves n bytes: the buffer keeps its fill there. Fails (-1) without
// moving anything when the bytes cannot be had.
int Emit_Reserve(uint32_t n);

// Moves `$` up to the next multiple of n (any n; 0 and 1 do nothing) through
// the checked emitter, and records n as an alignment the section needs.
// False (nothing moved) when the result would not fit 32 bits.
bool Align_Location(uint64_t n);
// Writes n copies of a byte.
void Emit_Repeat(uint8_t b, uint32_t n);
// Overwrites n bytes at `offset` of the current section, within what has
// been emitted or reserved already (a structure instance's fields).
void Emit_Patch(uint32_t offset, const void* data, uint32_t n);
// Reads or overwrites n assembled bytes at `address`: the current section
// (up to its write position) is searched first, then the others (up to what
// they held when last left). False when no section holds all n bytes.
bool Section_Access_Address(uint64_t address, void* data, uint32_t n, bool write);

// ---- Post-pass builders ------------------------------------------------------------
// Import, export and relocation data and the import thunks are written into
// their section record after a pass, not through the current-section block:
// the record's buffer grows first. Returns 0, or -1 when out of memory.
int Section_Record_Write(uint32_t index, uint32_t offset, const void* data, uint32_t n);
