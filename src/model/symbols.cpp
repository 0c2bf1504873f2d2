// Label and equate tables, and the `equ` and `=` statements.
#include "model/symbols.h"

#include "base/diag.h"
#include "base/options.h"
#include "base/text.h"
#include "model/imports.h"
#include "model/macro.h"
#include "model/operand.h"
#include "model/proc.h"
#include "model/relocs.h"
#include "model/sections.h"
#include "model/struc.h"
#include "model/textequ.h"

// Process-wide label and equate state; the tables in it are built and freed by the Create/Init and
// Free functions below.
Symbol_State Symbols;
// Records which names each context used: Cond_Note_Block_Use appends to the list kept under the
// innermost context's key.
Use_Graph Uses;

// Marks a label or PROC as used in this pass and adds its key to the innermost context's list.
// Uses.contexts must hold at least one entry, because back() is read.
void Cond_Note_Block_Use(bool proc, int32_t index, uint32_t* used_pass) {
  const uint32_t pass = Pass.Pass_Number;
  // Only a change of pass rewrites the word, and that drops the Used_Root bit. Within one pass, a
  // bit set since then stays.
  if ((*used_pass & ~Used_Root) != pass) *used_pass = pass;
  const uint64_t key = Used_Key(proc ? Used_Kind::Proc : Used_Kind::Label, index);
  std::vector<uint64_t>& names = Uses.by[Uses.contexts.back().key];
  // Only back-to-back repeats are dropped. Names a, b, a give three entries.
  if (names.empty() || names.back() != key) names.push_back(key);
}

namespace {

// Accepts a name shorter than Symbol_Name_Size with no NUL byte. Otherwise it reports `what`
// followed by the name and refuses.
bool Name_Fits(const char* what, const char* name, uint32_t length) {
  if (length < Symbol_Name_Size && !Str_Has_Nul(name, length)) return true;
  Error_Text(what, name, length);
  return false;
}

}  // namespace

// ---- Labels --------------------------------------------------------------

int Label_Table_Create() {
  // Every side vector and flag kept by label index is emptied before the table is made again, so
  // no entry outlives its record.
  Symbols.Dotted_Labels = false;
  Symbols.No_Struc_Pass = 0;
  Symbols.Data_Extent.clear();
  Symbols.Data_Open = -1;
  Symbols.Data_Last = -1;
  Symbols.Label_Met.clear();
  Symbols.Label_Shadowed.clear();
  Symbols.Shadowed_Labels = false;
  Symbols.Label_Proc.clear();
  Symbols.Equ_Uses_Seen.clear();
  Symbols.Unmet_Uses = 0;
  Symbols.Ended_Pass = 0;
  Symbols.Unmet_Report = false;
  Symbols.Unmet_Reported_Line = 0;
  return Symbols.Labels.Create(Label_Grow_Step, Label_Grow_Step, Tape_Labels);
}
// shrink_to_fit gives back the side vectors' memory as well as their contents.
void Label_Table_Free() {
  Symbols.Labels.Free();
  Symbols.Data_Extent.clear();
  Symbols.Data_Extent.shrink_to_fit();
  Symbols.Label_Met.clear();
  Symbols.Label_Met.shrink_to_fit();
  Symbols.Label_Shadowed.clear();
  Symbols.Label_Shadowed.shrink_to_fit();
  Symbols.Label_Proc.clear();
  Symbols.Label_Proc.shrink_to_fit();
  Symbols.Equ_Uses_Seen.clear();
  Symbols.Equ_Uses_Seen.shrink_to_fit();
}

// Returns the new index, or -1 after an error. A full table also raises Stop_Flag, so the run
// stops.
int32_t Label_Create(const char* name, uint32_t length, uint32_t data_type, uint32_t address) {
  if (!Name_Fits("LABEL, name too long: ", name, length)) return -1;
  int32_t i = Symbols.Labels.Add(name, length, Symbol_Hash(name, length));
  if (i < 0) {
    Error_Text("LABEL, can not create more: ", name, length);
    Diag.Stop_Flag += 1;
    return -1;
  }
  // The scan starts at 1, so a leading dot does not count. "a.x" sets Dotted_Labels, but ".x" does
  // not. Label_Find_Any tries a dotted text as a whole name only once this flag is set (or
  // shortcuts are off).
  for (uint32_t k = 1; k < length; ++k)
    if (name[k] == '.') Symbols.Dotted_Labels = true;
  Label_Record& r = Symbols.Labels[i];
  r.data_type = data_type;
  r.address = address;
  r.structure = -1;
  r.use_count = 0;
  r.used_pass = 0;
  // Label_Found later copies this into Reloc_Target_Section, so a reference is relocated against
  // the label's own section.
  r.section = Sections.Current_Section;
  Label_Met_Here(i);
  if (Local_Label_Named(name, length)) Label_Shadow(i);
  // Label_Proc is filled with -1, so only labels made inside an open PROC name one.
  if (Proc_Is_Open()) {
    std::vector<int32_t>& in = Symbols.Label_Proc;
    if (in.size() <= static_cast<size_t>(i)) in.resize(static_cast<size_t>(i) + 1, -1);
    in[static_cast<size_t>(i)] = Procs.current;
  }
  return i;
}

// True only when the label exists, was made in Procs.current, and a PROC is still open.
bool Label_In_Open_Proc(const char* name, uint32_t length) {
  const int32_t i = Symbols.Labels.Find(name, length);
  const std::vector<int32_t>& in = Symbols.Label_Proc;
  return i >= 0 && static_cast<size_t>(i) < in.size() && in[static_cast<size_t>(i)] == Procs.current && Proc_Is_Open();
}

// The global Shadowed_Labels flag lets Label_Find skip the per-label vector entirely while no
// label is shadowed.
void Label_Shadow(int32_t i) {
  if (i < 0) return;
  std::vector<uint8_t>& shadowed = Symbols.Label_Shadowed;
  if (shadowed.size() <= static_cast<size_t>(i)) shadowed.resize(static_cast<size_t>(i) + 1, 0);
  shadowed[static_cast<size_t>(i)] = 1;
  Symbols.Shadowed_Labels = true;
}

// Stores the pass number. The 0 fill means "never met", because pass numbers checked against it
// start at 1.
void Label_Met_Here(int32_t i) {
  std::vector<uint32_t>& met = Symbols.Label_Met;
  if (met.size() <= static_cast<size_t>(i)) met.resize(static_cast<size_t>(i) + 1, 0);
  met[static_cast<size_t>(i)] = Pass.Pass_Number;
}

// Counts the names used in this pass whose definitions this pass has not yet met: labels, PROCs,
// local labels and equates. It stores the count with the pass it belongs to.
void Unmet_Uses_Count() {
  const uint32_t pass = Pass.Pass_Number;
  uint32_t unmet = 0;
  const Symbol_Table<Label_Record>& labels = Symbols.Labels;
  for (int32_t i = 0; i <= labels.count; ++i)
    if ((labels[i].used_pass & ~Used_Root) == pass && !Label_Met_Now(i)) unmet += 1;
  for (int32_t i = 0; i <= Proc_Last_Index(); ++i)
    if ((Proc_Used_Pass(i) & ~Used_Root) == pass && Proc_Met_Pass(i) != pass) unmet += 1;
  unmet += Local_Labels_Unmet();
  // An equate is named in a pass when its use count moved.
  const Symbol_Table<Equ_Record>& equates = Symbols.Equates;
  std::vector<uint32_t>& seen = Symbols.Equ_Uses_Seen;
  if (seen.size() < static_cast<size_t>(equates.count + 1)) seen.resize(static_cast<size_t>(equates.count + 1), 0);
  for (int32_t i = 0; i <= equates.count; ++i) {
    const uint32_t uses = equates[i].use_count;
    // Equates carry no pass mark. A use is a change in use_count since the last count. For
    // example, if 3 uses were seen and there are 5 now, the equate counts as used, and as unmet if
    // Equ_Met_Now fails. The new baseline is then 5.
    if (uses != seen[static_cast<size_t>(i)] && !Equ_Met_Now(i)) unmet += 1;
    seen[static_cast<size_t>(i)] = uses;
  }
  Symbols.Unmet_Uses = unmet;
  Symbols.Ended_Pass = pass;
}

// Stays silent when the definition was met in this pass or the one before. In pass 3, met=2 is
// silent but met=1 is reported. A repeat for the same key on the same line is dropped.
void Unmet_Use_Report(const char* message, uint64_t key, uint32_t met, const char* name, uint32_t length) {
  // The pass before this one (which repeats it) met the definitions of
  // labels named further down; one it met in neither was skipped.
  if (met == Pass.Pass_Number || met + 1 == Pass.Pass_Number) return;
  Symbol_State& s = Symbols;
  if (s.Unmet_Reported == key && s.Unmet_Reported_Line == Pass.Line_Counter) return;
  s.Unmet_Reported = key;
  s.Unmet_Reported_Line = Pass.Line_Counter;
  Error_Text(message, name, length);
}

namespace {
// What Label_Find does with the record it found.
int32_t Label_Found(int32_t i, const char* name, uint32_t length, uint32_t update, Label_Hit* hit) {
  // Shared by both lookups. It counts a use even when `update` is set. A definition (update) moves
  // the address and does not note a use.
  Label_Record& r = Symbols.Labels[i];
  if (Params.flags.size && r.structure == -1) {
    Error_Text("SIZE requires structure type for: ", name, length);
    return -1;
  }
  Sections.Reloc_Target_Section = r.section;
  r.use_count += 1;
  if (!update) {
    Cond_Note_Use(false, i, &r.used_pass);  // a definition is no use of itself
    if (Unmet_Check_Due()) [[unlikely]]
      Unmet_Use_Report("LABEL, is not defined: ", Used_Key(Used_Kind::Label, i), Symbols.Label_Met[static_cast<size_t>(i)],
                       name, length);
  }
  uint32_t old = r.address;
  // Every address that moves raises Change_Counter, so a caller can tell that this pass shifted
  // layout.
  if (update && r.address != Sections.Location_Counter) {
    Pass.Change_Counter += 1;
    r.address = Sections.Location_Counter;
  }
  if (hit) {
    hit->index = i;
    hit->data_type = r.data_type;
    // The hit gets the address held before this call, not the one just stored.
    hit->address = old;
    hit->structure = r.structure;
  }
  return i;
}
}  // namespace

// The shadow check runs only for references, so a definition always reaches the program's label. A
// reference inside a PROC that has a local label of the same name returns -1.
int32_t Label_Find(const char* name, uint32_t length, uint32_t update, Label_Hit* hit) {
  int32_t i = Symbols.Labels.Find(name, length);
  if (i < 0) return -1;
  // Inside a PROC with a local label of this name, the name is that label:
  // every lookup tries local labels after the program's.
  if (Symbols.Shadowed_Labels && !update) [[unlikely]]
    if (static_cast<size_t>(i) < Symbols.Label_Shadowed.size() && Symbols.Label_Shadowed[static_cast<size_t>(i)] &&
        Proc_Is_Open() && Local_Label_Find(name, length, 0))
      return -1;
  return Label_Found(i, name, length, update, hit);
}

// Labels are defined in the same order each pass, so the record after the last one defined is
// guessed first. With a(0), b(1), c(2), defining a leaves the guess at 1, and b then matches
// without a hash lookup. A miss or failure resets the guess.
int32_t Label_Find_Defined(const char* name, uint32_t length, uint32_t update, Label_Hit* hit) {
  const Symbol_Table<Label_Record>& labels = Symbols.Labels;
  const int32_t next = Symbols.Label_Define_Next;
  int32_t i = -1;
  if (Shortcuts_On() && next >= 0 && next <= labels.count &&
      Str_Equal(labels.Name(next), labels.Name_Length(next), name, length)) {
    // Names are unique: the record with this name is the one Label_Find finds.
    i = Label_Found(next, name, length, update, hit);
  } else {
    i = Label_Find_Any(name, length, update, hit);
  }
  Symbols.Label_Define_Next = i >= 0 ? i + 1 : -1;
  if (i >= 0) Label_Met_Here(i);
  return i;
}

namespace {
// `name` is a path: a label, then its members from the dot at `dot` on.
int32_t Label_Find_Member(const char* name, uint32_t length, uint32_t dot, uint32_t update, Label_Hit* hit) {
  Label_Hit base;
  if (Label_Find(name, dot, update, &base) < 0) return -1;
  if (base.structure < 0) {
    Symbol_State& s = Symbols;
    // The "not a STRUCTURE" error appears once per pass, line and name, however often the line
    // asks.
    if (s.No_Struc_Pass != Pass.Pass_Number || s.No_Struc_Line != Pass.Line_Counter ||
        s.No_Struc_Name.compare(0, std::string::npos, name, length) != 0) {
      s.No_Struc_Pass = Pass.Pass_Number;
      s.No_Struc_Line = Pass.Line_Counter;
      s.No_Struc_Name.assign(name, length);
      Error_Text("LABEL, type is not a STRUCTURE: ", name, length);
    }
    return -1;
  }
  uint32_t offset = 0, type = 0;
  if (!Struc_Member_Of(base.structure, name + dot, length - dot, &offset, &type)) return -1;
  if (hit) {
    hit->index = base.index;
    hit->data_type = type;
    hit->address = base.address + offset;
    hit->structure = base.structure;
  }
  return base.index;
}
}  // namespace

// The dot search starts at 1, so a leading dot is part of the name. A text without a dot never
// reaches the member path.
int32_t Label_Find_Any(const char* name, uint32_t length, uint32_t update, Label_Hit* hit) {
  uint32_t dot = 1;
  while (dot < length && name[dot] != '.') ++dot;
  const bool dotted = dot < length;
  // With no label named with a dot, a dotted path is never a label's own name.
  if (!dotted || Symbols.Dotted_Labels || !Shortcuts_On()) {
    int32_t i = Label_Find(name, length, update, hit);
    if (i >= 0 || !dotted) return i;
  }
  return Label_Find_Member(name, length, dot, update, hit);
}

namespace {
// Data without a label where the last data label's statements ended.
void Data_Label_Continue() {
  Symbol_State& s = Symbols;
  const int32_t label = s.Data_Last;
  s.Data_Last = -1;
  if (Sections.Current_Section != s.Data_Last_Section || Sections.Location_Counter != s.Data_Last_End) return;
  s.Data_Open = label;
  s.Data_Open_Start = s.Data_Last_Start;
  s.Data_Open_Section = s.Data_Last_Section;
}
}  // namespace

void Label_Define_Pending(uint32_t data_type) {
  Params_Context& p = Params;
  // No label is waiting: at most the last data label is extended.
  if (p.pending_length == 0) {
    if (Symbols.Data_Last >= 0 && Symbols.Data_Open < 0) Data_Label_Continue();
    return;
  }
  const char* name = p.pending_name;
  uint32_t length = p.pending_length;
  // The pending name is taken before any lookup, so an error never leaves it pending for the next
  // statement.
  p.pending_length = 0;
  p.pending_name = nullptr;
  int32_t defined = -1;
  if (p.pending_define_length) {
    // `define N 5` / `N dd 0` would define 5: N is a text equate already.
    Diag.Stop_Flag += 1;
    Error_Text("LABEL, is already defined: ", p.pending_define, p.pending_define_length);
  } else if (Pass.Pass_Number == 1) {
    if (Label_Find_Any(name, length, 0, nullptr) >= 0 || (Proc_Is_Open() && Local_Label_Find(name, length, 0))) {
      Diag.Stop_Flag += 1;
      Error_Text("LABEL, is already defined: ", name, length);
    } else if (Name_Taken("LABEL, is already defined: ", name, length, Label_Other_Kinds)) {
      Diag.Stop_Flag += 1;
    } else {
      defined = Label_Create(name, length, data_type, Sections.Location_Counter);
    }
  } else if ((defined = Label_Find_Defined(name, length, 1, nullptr)) < 0) {
    Diag.Stop_Flag += 1;
    Error_Text("LABEL, is not defined: ", name, length);
  }
  Data_Label_Line_End();  // one statement's label is measured before the next one's
  // On an error, `defined` stays -1, so no data label is left open.
  Symbols.Data_Open = defined;
  Symbols.Data_Open_Start = Sections.Location_Counter;
  Symbols.Data_Open_Section = Sections.Current_Section;
}

// Expects an open data label (Data_Open >= 0); its value is used as an index.
void Data_Label_Close() {
  Symbol_State& s = Symbols;
  const auto label = static_cast<size_t>(s.Data_Open);
  s.Data_Open = -1;
  // A statement that left the label's section has no extent to tell.
  const Section_State& sec = Sections;
  const uint32_t bytes = sec.Current_Section == s.Data_Open_Section && sec.Location_Counter >= s.Data_Open_Start
                             ? sec.Location_Counter - s.Data_Open_Start
                             : 0;
  if (s.Data_Extent.size() <= label) s.Data_Extent.resize(label + 1);
  // Stored one above the byte count, saturating at 0xFFFFFFFF. A start of 0x10 and `$` at 0x14
  // give 4 bytes, stored as 5. This keeps a zero-byte extent apart from slots the resize left
  // unset.
  s.Data_Extent[label] = bytes == 0xFFFFFFFFu ? bytes : bytes + 1;
  s.Data_Last = sec.Current_Section == s.Data_Open_Section ? static_cast<int32_t>(label) : -1;
  s.Data_Last_Start = s.Data_Open_Start;
  s.Data_Last_End = sec.Location_Counter;
  s.Data_Last_Section = s.Data_Open_Section;
}

// Does nothing when no label has this name.
void Label_Set_Structure(const char* name, uint32_t length, int32_t structure) {
  const int32_t i = Symbols.Labels.Find(name, length);
  if (i >= 0) Symbols.Labels[i].structure = structure;
}

// `kinds` is a bit set of name classes. The lookups stop at the first class that holds the name.
bool Name_Kind_Taken(const char* name, uint32_t length, uint32_t kinds) {
  return ((kinds & Name_Label) && Symbols.Labels.Find(name, length) >= 0) ||
         ((kinds & Name_Equate) && Symbols.Equates.Find(name, length) >= 0) ||
         ((kinds & Name_Proc) && Proc_Index(name, length) >= 0) ||
         ((kinds & Name_Text) && Text_Equs.Table.Find(name, length) >= 0) ||
         ((kinds & Name_Register) && Symbol_Name_Is_Register(name, length)) ||
         ((kinds & Name_Local) && Local_Label_Named(name, length)) ||
         ((kinds & Name_Struc) && Strucs.Strucs.Find(name, length) >= 0) ||
         ((kinds & Name_Macro) && Macros.index.Find(name, length) >= 0);
}

// Reports a clash with a listed kind itself. Import_Clash is consulted only when no such kind
// holds the name.
bool Name_Taken(const char* message, const char* name, uint32_t length, uint32_t kinds) {
  const bool taken = Name_Kind_Taken(name, length, kinds);
  if (taken) Error_Text(message, name, length);
  return taken || Import_Clash(message, name, length);
}

// ---- Equates -------------------------------------------------------------

int Equ_Table_Init() {
  // The equate table lives from the command line on: a run starts here.
  Symbols.Odd_Names = false;
  Symbols.Assignments.clear();
  Symbols.Equ_Met.clear();
  Symbols.Equ_Last_Created = -1;
  return Symbols.Equates.Create(Equ_Grow_Step, Equ_Grow_Step, Tape_Equates);
}

void Equ_Table_Free() {
  Symbols.Equates.Free();
  Symbols.Assignments.clear();
  Symbols.Assignments.shrink_to_fit();
  Symbols.Equ_Met.clear();
  Symbols.Equ_Met.shrink_to_fit();
}

// The value is built from two halves. low=5 and high=1 give 0x100000005.
int32_t Equ_Create(const char* name, uint32_t length, uint32_t low, uint32_t high) {
  if (!Name_Fits("EQU, name too long: ", name, length)) return -1;
  int32_t i = Symbols.Equates.Add(name, length, Symbol_Hash(name, length));
  if (i < 0) {
    Error_Text("Can not create more EQU definitions ", name, length);
    Diag.Stop_Flag += 1;
    return -1;
  }
  Equ_Record& r = Symbols.Equates[i];
  r.value = (static_cast<uint64_t>(high) << 32) | low;
  r.use_count = 0;
  r.flags = 0;
  Symbols.Equ_Last_Created = i;
  Equ_Met_Here(i);
  return i;
}

// Met_Always sticks: once set, no later pass number overwrites it.
void Equ_Met_Here(int32_t i) {
  if (i < 0) return;
  std::vector<uint32_t>& met = Symbols.Equ_Met;
  if (met.size() <= static_cast<size_t>(i)) met.resize(static_cast<size_t>(i) + 1, 0);
  if (met[static_cast<size_t>(i)] != Met_Always) met[static_cast<size_t>(i)] = Pass.Pass_Number;
}

// Equ_Met_Here runs first so that the vector is long enough for the index.
void Equ_Met_Always(int32_t i) {
  if (i < 0) return;
  Equ_Met_Here(i);
  Symbols.Equ_Met[static_cast<size_t>(i)] = Met_Always;
}

// An index past the vector counts as never met.
bool Equ_Met_Now(int32_t i) {
  const uint32_t met = static_cast<size_t>(i) < Symbols.Equ_Met.size() ? Symbols.Equ_Met[static_cast<size_t>(i)] : 0;
  return met == Met_Always || met == Pass.Pass_Number;
}

// The use_count step is what Unmet_Uses_Count reads as a use in this pass. Reads of provisional
// equates are counted separately.
int32_t Equ_Find(const char* name, uint32_t length, uint64_t* value) {
  int32_t i = Symbols.Equates.Find(name, length);
  if (i < 0) return -1;
  Equ_Record& r = Symbols.Equates[i];
  r.use_count += 1;
  if (r.flags & Equ_Provisional) Symbols.Provisional_Reads += 1;
  if (Unmet_Check_Due()) [[unlikely]] {
    const std::vector<uint32_t>& all = Symbols.Equ_Met;
    // Here an equate with no met slot is treated as Met_Always and is never reported.
    const uint32_t met = static_cast<size_t>(i) < all.size() ? all[static_cast<size_t>(i)] : Met_Always;
    if (met != Met_Always) Unmet_Use_Report("Symbol unknown: ", Used_Key(Used_Kind::Equate, i), met, name, length);
  }
  if (value) *value = r.value;
  return i;
}

// Only address equates set a relocation target. The slot in the upper flag bits selects it: a
// refused slot makes it unrelocatable, a slot below Max_Sections names that section, and any other
// value means the current section.
bool Equ_Address_Use(int32_t index) {
  const uint32_t flags = Symbols.Equates[index].flags;
  if (!(flags & Equ_Address)) return false;
  const uint32_t slot = flags >> Equ_Slot_Shift;
  Sections.Reloc_Target_Section = slot == Equ_Slot_Refused ? Section_Unrelocatable
                                  : slot < Max_Sections    ? slot
                                                           : Sections.Current_Section;
  return true;
}
