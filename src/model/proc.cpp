// PROC records and frames: lookups, local labels and reset points.
#include "model/proc.h"

#include <string>

#include "base/diag.h"
#include "base/options.h"
#include "base/text.h"
#include "model/sections.h"
#include "model/struc.h"
#include "model/symbols.h"

using namespace proc_pool;

Proc_State Procs;

namespace {

// Searches the PROC's LOCAL range linearly; a range left over from an earlier pass gets no items
// from Items, so nothing is found.
const Local_Item* Local_Find_Simple(const Proc_Record& p, const char* name, uint32_t length) {
  for (const Local_Item& l : Items(Procs.locals, p.locals))
    if (Name_Is(Procs.local_names, l.name, name, length)) return &l;
  return nullptr;
}

// local.member: the LOCAL's structure member, at the LOCAL's offset less the member's.
bool Local_Find_Member(const Proc_Record& p, const char* name, uint32_t length, uint32_t* offset, uint32_t* size) {
  uint32_t dot = 0;
  while (dot < length && name[dot] != '.') ++dot;
  // A leading dot or a trailing dot is not a member reference: "buf.x" (dot 3, length 5) goes on,
  // while "buf." (dot 3 = length - 1) does not.
  if (dot == 0 || dot >= length - 1) return false;
  const Local_Item* l = Local_Find_Simple(p, name, dot);
  if (!l) return false;
  if (l->type.length == 0) {
    if (Pass.Pass_Number > 1) {
      Error_Text("LOCAL, type is not a structure: ", name, length);
      return false;
    }
    *offset = 4;
    *size = 32;
    return true;
  }
  // Joins the LOCAL's structure name with the text from the dot on, such as "Type" + ".x", and
  // looks that full name up as a structure member.
  const std::string full = std::string(Text_Of(Procs.local_names, l->type), l->type.length) +
                           std::string(name + dot, length - dot);
  // Operands negate the offset, so a LOCAL 16 below the base with a member at 4 gives 12, which is
  // address -12 = -16 + 4.
  uint32_t member = 0, type = 0;
  if (!Struc_Member_Of_Name(full.data(), static_cast<uint32_t>(full.size()), &member, &type)) return false;
  *offset = l->offset - member;
  *size = type;
  return true;
}

[[gnu::cold]] void Local_Label_Unmet(const Local_Label& l, const char* name, uint32_t length) {
  // The label's index is its distance into the shared labels pool, and it keys the unmet-use
  // report.
  const auto index = static_cast<int32_t>(&l - Procs.labels.data());
  Unmet_Use_Report("LABEL, is not defined: ", Used_Key(Used_Kind::Local_Label, index), l.met_pass, name, length);
}

// Looks only at the open PROC's labels; outside a PROC nothing is found.
Local_Label* Label_Of(const char* name, uint32_t length) {
  Proc_Record* p = Proc_Current_Record();
  if (!p) return nullptr;
  for (Local_Label& l : Items(Procs.labels, p->labels))
    if (Name_Is(Procs.item_names, l.name, name, length)) return &l;
  return nullptr;
}

}  // namespace

uint32_t Proc_Block_Mode() { return Procs.block_mode; }

void Block_Mode_Save(uint32_t mode) {
  // Only one level is kept: a second save before a restore overwrites the first saved mode.
  Procs.saved_block_mode = Procs.block_mode;
  Procs.block_mode = mode;
}

void Block_Mode_Restore() {
  Procs.block_mode = Procs.saved_block_mode;
  Procs.saved_block_mode = 0;
}

bool Proc_Is_Open() { return Procs.current >= 0; }

bool Proc_Has_Frame_Or_Uses() {
  const Proc_Record* p = proc_pool::Proc_Current_Record();
  // A noframe PROC with no USES items gives false.
  return p && (p->convention != Conv_Noframe || p->uses.count != 0);
}

const char* Proc_Current_Name() { return Procs.current < 0 ? nullptr : Proc_Name(Procs.current); }

bool Proc_Arg_Names(const char* name, uint32_t length, void (*each)(const char* arg, uint32_t arg_length)) {
  // The lookup goes through Proc_Find without update, so listing the names counts as one use of
  // the PROC.
  const int32_t i = Proc_Find(name, length, 0);
  if (i < 0) return false;
  for (const Arg_Item& a : Items(Procs.args, Procs.table[static_cast<uint32_t>(i)].args))
    each(Text_Of(Procs.item_names, a.name), a.name.length);
  return true;
}

int32_t Proc_Find(const char* name, uint32_t length, uint32_t update) {
  Proc_State& s = Procs;
  const int32_t index = s.names.Find(name, length);
  if (index < 0) return -1;
  Proc_Place& p = s.names[index];
  // A definition marks the pass that met it and aligns the counter first. When the start moved, it
  // resets the use count and bumps Change_Counter so another pass follows.
  if (update) {
    s.table[static_cast<uint32_t>(index)].met_pass = Pass.Pass_Number;
    Align_Location(s.align);
    if (p.start != Sections.Location_Counter) {
      p.start = Sections.Location_Counter;
      p.use_count = 0;
      Pass.Change_Counter += 1;
    }
    p.section = Sections.Current_Section;
  }
  // Both paths leave the PROC's section for relocation and count the find, so the definition
  // itself counts as one use.
  Sections.Reloc_Target_Section = p.section;
  p.use_count += 1;
  if (!update) {
    // Only non-defining finds record a use and, when a check is due, report a PROC whose
    // definition was not met.
    Cond_Note_Use(true, index, &p.used_pass);  // a definition is no use of itself
    if (Unmet_Check_Due()) [[unlikely]]
      Unmet_Use_Report("PROC unknown: ", Used_Key(Used_Kind::Proc, index), s.table[static_cast<uint32_t>(index)].met_pass,
                       name, length);
  }
  return index;
}

int64_t Proc_Use_Count(const char* name, uint32_t length) {
  // Reads the count without adding one, unlike Proc_Find.
  const int32_t index = Procs.names.Find(name, length);
  if (index < 0) return -1;
  return Procs.names[index].use_count;
}

int32_t Proc_Index(const char* name, uint32_t length) { return Procs.names.Find(name, length); }

uint32_t Proc_Used_Pass(int32_t index) { return Procs.names[index].used_pass; }
uint32_t Proc_Met_Pass(int32_t index) { return Procs.table[static_cast<uint32_t>(index)].met_pass; }
// The PROC counts as assembled when its statement was met in the last ended pass or a later one.
bool Proc_Assembled(int32_t index) { return Proc_Met_Pass(index) >= Symbols.Ended_Pass; }
int32_t Proc_Last_Index() { return Procs.names.count; }

bool Proc_Address(const char* name, uint32_t length, uint32_t* address, uint32_t* section) {
  const int32_t i = Proc_Find(name, length, 0);
  if (i < 0) return false;
  const Proc_Place& p = Procs.names[i];
  *address = p.start;
  *section = p.section;
  return true;
}

bool Proc_At(int32_t proc, const char** name, uint32_t* length, uint32_t* address, uint32_t* section) {
  // The bounds are checked against table, and the same index then reads names, whose entry i is
  // table[i].
  if (proc < 0 || static_cast<size_t>(proc) >= Procs.table.size()) return false;
  *name = Proc_Name(proc);
  *length = Proc_Name_Length(proc);
  *address = Procs.names[proc].start;
  *section = Procs.names[proc].section;
  return true;
}

bool Proc_Extent(int32_t proc, uint32_t* end, uint32_t* first_line, uint32_t* last_line) {
  if (proc < 0 || static_cast<size_t>(proc) >= Procs.table.size()) return false;
  const Proc_Record& p = Procs.table[static_cast<uint32_t>(proc)];
  *end = p.end;
  *first_line = p.first_line;
  *last_line = p.last_line;
  return true;
}

bool Proc_Local_Label_At(int32_t proc, uint32_t label, const char** name, uint32_t* length, uint32_t* address) {
  if (proc < 0 || static_cast<size_t>(proc) >= Procs.table.size()) return false;
  const std::span<const Local_Label> labels = Items(Procs.labels, Procs.table[static_cast<uint32_t>(proc)].labels);
  if (label >= labels.size()) return false;
  *name = Text_Of(Procs.item_names, labels[label].name);
  *length = labels[label].name.length;
  *address = labels[label].address;
  return true;
}

bool Proc_Local_Label_Assembled(int32_t proc, uint32_t label) {
  if (proc < 0 || static_cast<size_t>(proc) >= Procs.table.size()) return false;
  const std::span<const Local_Label> labels = Items(Procs.labels, Procs.table[static_cast<uint32_t>(proc)].labels);
  return label < labels.size() && labels[label].met_pass >= Symbols.Ended_Pass;
}

bool Proc_Arg_At(int32_t proc, uint32_t arg, const char** name, uint32_t* length) {
  if (proc < 0 || static_cast<size_t>(proc) >= Procs.table.size()) return false;
  const std::span<const Arg_Item> args = Items(Procs.args, Procs.table[static_cast<uint32_t>(proc)].args);
  if (arg >= args.size()) return false;
  *name = Text_Of(Procs.item_names, args[arg].name);
  *length = args[arg].name.length;
  return true;
}

int32_t Proc_Arg_Count(int32_t proc) {
  if (proc < 0 || static_cast<size_t>(proc) >= Procs.table.size()) return -1;
  // Returns the arg count mirrored into the PROC's place, not a count of its ARG items.
  return static_cast<int32_t>(Procs.names[proc].arg_count);
}

uint32_t Proc_Convention(int32_t proc) {
  // An index out of range gives the default convention.
  if (proc < 0 || static_cast<size_t>(proc) >= Procs.table.size()) return Procs.default_convention;
  return Procs.names[proc].convention;
}

bool Proc_Varg(int32_t proc) {
  if (proc < 0 || static_cast<size_t>(proc) >= Procs.table.size()) return false;
  return Procs.names[proc].varg;
}

void Proc_Set_Align(uint32_t alignment) { Procs.align = alignment; }

void Proc_Set_Default_Convention(uint32_t convention) { Procs.default_convention = convention; }

uint32_t Proc_Default_Convention() { return Procs.default_convention; }

uint32_t Proc_Align() { return Procs.align; }

bool Proc_Local_Find(const char* name, uint32_t length, uint32_t* frame_offset, uint32_t* size) {
  // A plain LOCAL name is tried first, then local.member.
  const Proc_Record* p = Proc_Current_Record();
  if (!p) return false;
  const Local_Item* l = Local_Find_Simple(*p, name, length);
  if (l) {
    *frame_offset = l->offset;
    *size = l->size;
    return true;
  }
  return Local_Find_Member(*p, name, length, frame_offset, size);
}

bool Proc_Arg_Find(const char* name, uint32_t length, uint32_t* frame_offset, uint32_t* size) {
  const Proc_Record* p = Proc_Current_Record();
  if (!p) return false;
  for (const Arg_Item& a : Items(Procs.args, p->args)) {
    if (Name_Is(Procs.item_names, a.name, name, length)) {
      *frame_offset = a.offset;
      *size = a.size;
      return true;
    }
  }
  return false;
}

bool Local_Label_Find(const char* name, uint32_t length, uint32_t update) {
  Local_Label* l = Label_Of(name, length);
  if (!l) return false;
  // A definition marks the pass that met it; a moved address bumps Change_Counter so another pass
  // follows.
  if (update) l->met_pass = Pass.Pass_Number;
  if (update && l->address != Sections.Location_Counter) {
    l->address = Sections.Location_Counter;
    Pass.Change_Counter += 1;
  }
  return true;
}

// The data type argument is not used. A name longer than 47 bytes or one holding a NUL is refused,
// and so is any label past 128 in one PROC.
void Local_Label_Create(const char* name, uint32_t length, uint32_t, uint32_t address) {
  Proc_Record* p = Proc_Current_Record();
  if (!p) return;
  if (length > Item_Name_Max || Str_Has_Nul(name, length)) {
    Error_Text("Local Label, name too long: ", name, length);
    return;
  }
  if (p->labels.count >= Local_Label_Max) {
    Error_Text("Local Label, can not create more: ", name, length);
    return;
  }
  const Pool_Name n = Name_Into(Procs.item_names, name, length);
  // The record holds the pooled name, the address, the pass that created it as met, and used_pass
  // 0. Append may first move this PROC's range to the end of the pool.
  Append(Procs.labels, p->labels) = {n, address, Pass.Pass_Number, 0};
  Symbol_Table<Local_Label_Name>& names = Procs.label_names;
  // The shared name table is created on first use and gets each distinct name once, whichever PROC
  // it came from.
  if ((names.Created() || names.Create(Local_Label_Max, Local_Label_Max) == 0) && names.Find(name, length) < 0)
    names.Add(name, length, 0);
  Label_Shadow(Symbols.Labels.Find(name, length));
  Symbol_Name_Added(name, length);
}

bool Local_Label_Value(const char* name, uint32_t length, uint32_t* address, uint32_t* section) {
  Local_Label* l = Label_Of(name, length);
  if (!l) return false;
  l->used_pass = Pass.Pass_Number;
  if (Unmet_Check_Due()) [[unlikely]] Local_Label_Unmet(*l, name, length);
  *address = l->address;
  *section = Procs.names[Procs.current].section;
  return true;
}

bool Local_Label_Named(const char* name, uint32_t length) { return Procs.label_names.Find(name, length) >= 0; }

uint32_t Local_Labels_Unmet() {
  const uint32_t pass = Pass.Pass_Number;
  uint32_t unmet = 0;
  for (Proc_Record& p : Procs.table)
    for (const Local_Label& l : Items(Procs.labels, p.labels)) unmet += l.used_pass == pass && l.met_pass != pass;
  return unmet;
}

void Proc_File_Start() {
  // Resets only the open-PROC state; the tables stay as they are.
  Procs.refused_open = false;
  Procs.current = -1;
  Procs.block_mode = 0;
  Procs.saved_block_mode = 0;
}

void Proc_Reset_Pass() {
  // A PROC's LOCALs are made anew in every pass when its PROC statement
  // opens it (Proc_Statement): no other PROC's frame is read meanwhile.
  Procs.current = -1;
  Procs.block_mode = 0;
  // Emptying the pools puts every earlier LOCAL range out of range, so Items yields nothing for it
  // until the PROC statement rebuilds it.
  Procs.locals.clear();
  Procs.local_names.clear();
}

void Proc_Table_Init() {
  // Freeing first means each init starts from empty tables. The alignment comes from the options
  // and the convention starts as stdcall.
  Proc_Table_Free();
  Procs.align = Options.Proc_Align;
  Procs.default_convention = Conv_Stdcall;
}

void Proc_Table_Free() {
  Proc_State& s = Procs;
  s.table.clear();
  s.table.shrink_to_fit();
  // Assigning empty vectors releases the pools' memory, which clear() alone would keep.
  s.item_names = {};
  s.local_names = {};
  s.uses = {};
  s.args = {};
  s.labels = {};
  s.label_names.Free();
  s.locals = {};
  s.names.Free();
  s.current = -1;
  s.block_mode = 0;
  s.saved_block_mode = 0;
}

