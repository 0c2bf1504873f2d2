// PROC records and frames: each PROC's place and convention, its USES, ARG
// and LOCAL items and its local labels, with their lookups and reset points.
// The statements that fill them are directives/proc.cpp.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "base/symtab.h"
#include "base/text.h"

// Calling conventions, as the convention keywords number them.
enum Call_Convention : uint32_t {
  Conv_Stdcall = 0, Conv_Cdecl = 1, Conv_Noframe = 3, Conv_Win64_Push = 4, Conv_Win64 = 5, Conv_Lin64 = 6,
};

constexpr uint32_t Proc_Name_Max = 127;
constexpr uint32_t Item_Name_Max = 47;
constexpr uint32_t Uses_Max = 32;
constexpr uint32_t Arg_Max = 64;
constexpr uint32_t Local_Max = 64;
constexpr uint32_t Local_Label_Max = 128;
constexpr uint32_t Frame_Max = 0xFFFF;  // ENTER's 16-bit size

// Item names stand in a character pool (each followed by a NUL): an item
// holds the name's offset and length.
struct Pool_Name {
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct Uses_Item {
  uint32_t kind;  // 1 general register, 2 segment register
  uint32_t number;
  uint32_t size;
  Pool_Name name;
};

struct Arg_Item {
  Pool_Name name;
  uint32_t offset;  // above the frame base
  uint32_t size;    // bits
};

struct Local_Item {
  Pool_Name name;
  uint32_t base;       // frame bytes below the frame base before this item
  uint32_t offset;     // distance below the frame base (operands negate it)
  uint32_t stack_item; // bytes per item: the stack item, or a structure rounded up to it
  uint64_t count;
  uint32_t size;       // bits
  Pool_Name type;      // structure name, length 0 for none
};

struct Local_Label {
  Pool_Name name;
  uint32_t address;
  uint32_t met_pass;   // the last pass that met its definition
  uint32_t used_pass;  // the last pass that named it
};

// The names of local labels, pooled (no record).
struct Local_Label_Name {};

// A PROC's items of one kind: `count` of them from `first` in their pool.
struct Item_Range {
  uint32_t first = 0;
  uint32_t count = 0;
};

// A PROC's items stand in pools shared by every PROC, each PROC's in a row,
// in the order the PROCs come: a later pass reads them as one stream, not
// one small block per PROC all over the heap. The name is the names table's.
struct Proc_Record {
  uint32_t flags = 0;  // bit 0: varg
  uint32_t convention = 0;
  uint32_t end = 0;
  uint32_t first_line = 0;  // source lines of `proc` and `endp`, kept under -dbg
  uint32_t last_line = 0;
  uint32_t arg_bytes = 0;
  uint32_t local_bytes = 0;
  uint32_t met_pass = 0;  // the last pass that met its `proc` statement
  Item_Range uses, args, locals, labels;
};

// Where each PROC is, kept with its name for lookups (entry i is table[i]):
// a lookup reads these and no Proc_Record.
struct Proc_Place {
  uint32_t section = 0;
  uint32_t start = 0;
  uint32_t use_count = 0;
  uint32_t used_pass = 0;  // last pass in which a statement other than its definition named it
  // What an INVOKE asks of the PROC, copied from its record (Mirror_Current).
  uint32_t convention = 0;
  uint32_t arg_count = 0;
  bool varg = false;
};
constexpr uint32_t Proc_Grow_Step = 3072;

struct Proc_State {
  std::vector<Proc_Record> table;
  Symbol_Table<Proc_Place> names;
  // USES, ARG and local labels are made in pass 1 and kept; LOCALs are made
  // anew in every pass, into pools emptied when a pass starts.
  std::vector<Uses_Item> uses;
  std::vector<Arg_Item> args;
  std::vector<Local_Label> labels;
  Symbol_Table<Local_Label_Name> label_names;  // every PROC's local labels, for one name, one kind
  std::vector<char> item_names;
  std::vector<Local_Item> locals;
  std::vector<char> local_names;
  int32_t current = -1;
  uint32_t block_mode = 0;
  uint32_t saved_block_mode = 0;
  uint32_t align = 16;
  uint32_t default_convention = Conv_Stdcall;
  bool refused_open = false;  // a refused PROC header: its ENDP closes nothing
};
extern Proc_State Procs;

namespace proc_pool {

inline Proc_Record* Proc_Current_Record() {
  Proc_State& s = Procs;
  return s.current < 0 ? nullptr : &s.table[static_cast<uint32_t>(s.current)];
}

inline const char* Proc_Name(int32_t proc) { return Procs.names.Name(proc); }
inline uint32_t Proc_Name_Length(int32_t proc) { return Procs.names.Name_Length(proc); }

// The items of a range; none when the range is not (or no longer) in its
// pool, as a LOCAL range of an earlier pass.
template <class Item>
inline std::span<Item> Items(std::vector<Item>& pool, Item_Range r) {
  if (static_cast<uint64_t>(r.first) + r.count > pool.size()) return {};
  return {pool.data() + r.first, r.count};
}

// A new item at the end of a PROC's range. The range is moved to the end
// of its pool first when other items follow it there.
template <class Item>
inline Item& Append(std::vector<Item>& pool, Item_Range& r) {
  if (static_cast<uint64_t>(r.first) + r.count != pool.size()) {
    if (static_cast<uint64_t>(r.first) + r.count > pool.size()) r.count = 0;
    pool.reserve(pool.size() + r.count + 1);  // the items copied stay where they are
    const uint32_t moved = static_cast<uint32_t>(pool.size());
    for (uint32_t k = 0; k < r.count; ++k) pool.push_back(pool[r.first + k]);
    r.first = moved;
  }
  pool.emplace_back();
  r.count += 1;
  return pool.back();
}

inline Pool_Name Name_Into(std::vector<char>& pool, const char* text, uint32_t length) {
  const Pool_Name n{static_cast<uint32_t>(pool.size()), length};
  pool.insert(pool.end(), text, text + length);
  pool.push_back(0);
  return n;
}

inline const char* Text_Of(const std::vector<char>& pool, Pool_Name n) { return pool.data() + n.offset; }
inline bool Name_Is(const std::vector<char>& pool, Pool_Name n, const char* text, uint32_t length) {
  return Str_Equal(Text_Of(pool, n), n.length, text, length);
}

}  // namespace proc_pool

// Block mode: 0 outside, 1 between a PROC header and its first code (a
// prologue is due), 2 inside the body; structure definitions use 3 and 4.
uint32_t Proc_Block_Mode();
// A block that may open inside a PROC (a structure definition) saves the
// block mode when it starts and puts it back when it ends.
void Block_Mode_Save(uint32_t mode);
void Block_Mode_Restore();
bool Proc_Is_Open();
// The open PROC builds a frame (any convention but noframe) or saves USES registers.
bool Proc_Has_Frame_Or_Uses();
bool Local_Label_Find(const char* name, uint32_t length, uint32_t update);
void Local_Label_Create(const char* name, uint32_t length, uint32_t data_type, uint32_t address);
bool Local_Label_Value(const char* name, uint32_t length, uint32_t* address, uint32_t* section);
// Some PROC has a local label of that name.
bool Local_Label_Named(const char* name, uint32_t length);
// Local labels named in this pass whose definition it did not meet.
uint32_t Local_Labels_Unmet();
bool Proc_Address(const char* name, uint32_t length, uint32_t* address, uint32_t* section);
const char* Proc_Current_Name();  // nullptr outside a PROC
bool Proc_Local_Find(const char* name, uint32_t length, uint32_t* frame_offset, uint32_t* size);
bool Proc_Arg_Find(const char* name, uint32_t length, uint32_t* frame_offset, uint32_t* size);
void Proc_File_Start();
void Proc_Reset_Pass();
void Proc_Table_Init();
void Proc_Table_Free();

// The PROC table for INVOKE, imports and the info lists: the index, or -1.
// `update` (from `proc` only) aligns the location counter and moves the PROC there.
int32_t Proc_Find(const char* name, uint32_t length, uint32_t update);
int32_t Proc_Arg_Count(int32_t proc);     // ARG items, or -1 for no PROC
// The PROCs in table order, for the object writers' symbols: false past the last.
bool Proc_At(int32_t proc, const char** name, uint32_t* length, uint32_t* address, uint32_t* section);
// Its end address and the source lines of `proc` and `endp` (0 without -dbg).
bool Proc_Extent(int32_t proc, uint32_t* end, uint32_t* first_line, uint32_t* last_line);
// Its local labels and ARG names in declaration order: false past the last.
bool Proc_Local_Label_At(int32_t proc, uint32_t label, const char** name, uint32_t* length, uint32_t* address);
// Whether that local label's definition was assembled, as Label_Assembled.
bool Proc_Local_Label_Assembled(int32_t proc, uint32_t label);
bool Proc_Arg_At(int32_t proc, uint32_t arg, const char** name, uint32_t* length);
uint32_t Proc_Convention(int32_t proc);
bool Proc_Varg(int32_t proc);
// Set by `option proc_align` / `option proc_abi` (and -size).
void Proc_Set_Align(uint32_t alignment);
void Proc_Set_Default_Convention(uint32_t convention);
uint32_t Proc_Default_Convention();
uint32_t Proc_Align();
// Calls `each` with every ARG name of the PROC in declaration order; false
// when no PROC has that name.
bool Proc_Arg_Names(const char* name, uint32_t length, void (*each)(const char* arg, uint32_t arg_length));

// The uses of a PROC counted so far, read without counting one (#if_used);
// -1 for no PROC.
int64_t Proc_Use_Count(const char* name, uint32_t length);
// The PROC record of that name, found without counting a use; -1 none.
int32_t Proc_Index(const char* name, uint32_t length);
// The pass that last named the PROC, with Used_Root (symbols.h) when named
// outside #if_used blocks; the index of the last PROC (-1 none).
uint32_t Proc_Used_Pass(int32_t index);
int32_t Proc_Last_Index();
// The last pass that met the PROC's `proc` statement; whether that was the
// last pass that ended (or this one), as Label_Assembled.
uint32_t Proc_Met_Pass(int32_t index);
bool Proc_Assembled(int32_t index);

