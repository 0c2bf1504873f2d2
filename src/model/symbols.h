// Label and equate tables: the program's user symbols. Pass 1 creates them;
// later passes find the same records and update them in place, counting every
// changed value so that the pass loop runs again.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/options.h"
#include "base/shortcuts.h"
#include "base/symtab.h"

constexpr uint32_t Symbol_Name_Size = 128;

// Labels and equates leave their names to the table's pool (symtab.h): the
// records stay small.
struct Label_Record {
  uint32_t data_type;   // item size in bits of the data after the label; 32 for `name:`
  uint32_t address;
  int32_t structure;    // structure record when the label is an instance, else -1
  uint32_t use_count;
  uint32_t section;
  uint32_t used_pass;   // last pass in which a statement other than its definition named it (and Used_Root); 0 none
};

struct Equ_Record {
  uint64_t value;
  uint32_t use_count;
  uint32_t flags;  // Equ_Enum_Item, Equ_Provisional, Equ_Constant
};
constexpr uint32_t Equ_Enum_Item = 1;
// The value is pass 1's stand-in for an unknown one, or was computed from
// such a value: it is no answer yet, and the pass loop goes on until it is.
constexpr uint32_t Equ_Provisional = 2;
// Made by `name equ value`: a constant, which `=` does not assign again.
constexpr uint32_t Equ_Constant = 4;
// In an image the value is an address, which moves with the image: each use
// is relocated as the label's would be. The bits from Equ_Slot_Shift on hold
// the address's section, Equ_Slot_Image for the image base or a mix of
// sections, Equ_Slot_Refused for a value that no relocation can hold.
constexpr uint32_t Equ_Address = 8;
constexpr uint32_t Equ_Slot_Shift = 16;
constexpr uint32_t Equ_Slot_Image = 0xFFFE;
constexpr uint32_t Equ_Slot_Refused = 0xFFFF;
constexpr uint32_t Equ_Address_Mask = Equ_Address | 0xFFFFu << Equ_Slot_Shift;

// Values assigned to one `=` name, by order within a pass, for this pass and
// the one before: a reassignment counts as a change only when it differs from
// the same assignment of the previous pass.
struct Assigned_Value {
  uint64_t value;
  uint32_t address;  // the Equ_Address bits that came with it
  bool operator!=(const Assigned_Value& o) const { return value != o.value || address != o.address; }
};
struct Assign_History {
  uint32_t pass = 0;
  std::vector<Assigned_Value> previous, current;
};

struct Symbol_State {
  Symbol_Table<Label_Record> Labels;
  Symbol_Table<Equ_Record> Equates;
  int32_t Equ_Last_Created = -1;
  std::vector<Assign_History> Assignments;  // indexed by equate
  // The label defined after the one defined last, in the pass before: the
  // first guess of Label_Find_Defined.
  int32_t Label_Define_Next = -1;
  // Some user name is spelled like a register or a number, or holds + - *
  // (Symbol_Name_Added).
  bool Odd_Names = false;
  // Some label's name holds a '.' after its first byte: only then can a
  // dotted path name a label rather than a label's member.
  bool Dotted_Labels = false;
  // Finds of a provisional equate since the statement being defined began.
  uint32_t Provisional_Reads = 0;
  // Per label defined by data (`x dd 1,2,3`, `x rb 8`, a structure
  // instance): the bytes its statement wrote, plus 1; 0 for any other label.
  // The data label of the statement in progress waits in Data_Open.
  std::vector<uint32_t> Data_Extent;
  int32_t Data_Open = -1;
  uint32_t Data_Open_Start = 0;
  uint32_t Data_Open_Section = 0;
  // The data label measured last, while the statements after it add data
  // without a label of their own right where it ends (a table continued on
  // the next lines): they extend its extent. Any label or PROC ends it.
  int32_t Data_Last = -1;
  uint32_t Data_Last_Start = 0;
  uint32_t Data_Last_End = 0;
  uint32_t Data_Last_Section = 0;
  // A path on a label that is no structure: reported once per statement,
  // though an operand is looked up more than once.
  uint32_t No_Struc_Pass = 0, No_Struc_Line = 0;
  std::string No_Struc_Name;
  // By label and by equate: the last pass that met its definition
  // (Met_Always for a name from the command line).
  std::vector<uint32_t> Label_Met;
  std::vector<uint32_t> Equ_Met;
  // By equate: its use count when the pass before ended, to tell which
  // equates a pass named.
  std::vector<uint32_t> Equ_Uses_Seen;
  // By label: a PROC has a local label of its name (Shadowed_Labels: some
  // label has one). Inside that PROC the name is the local label.
  std::vector<uint8_t> Label_Shadowed;
  bool Shadowed_Labels = false;
  // By label made while a PROC was open: that PROC (-1 for none), where a
  // local label of its name would be a second definition.
  std::vector<int32_t> Label_Proc;
  // Labels, local labels, equates and PROCs that the pass before named
  // without meeting their definition (Unmet_Uses_Count). A pass that changes
  // nothing then runs once more and reports each use of one
  // (Pass.Addresses_Settled).
  uint32_t Unmet_Uses = 0;
  uint32_t Ended_Pass = 0;      // the last pass that ended
  bool Unmet_Report = false;    // this pass is that one
  uint64_t Unmet_Reported = 0;  // the name last reported, and its line
  uint32_t Unmet_Reported_Line = 0;
};
constexpr uint32_t Met_Always = 0xFFFFFFFFu;
extern Symbol_State Symbols;

constexpr uint32_t Label_Grow_Step = 2048;
constexpr uint32_t Equ_Grow_Step = 3072;

struct Label_Hit {
  int32_t index = -1;
  uint32_t data_type = 0;
  uint32_t address = 0;   // the (previous) address
  int32_t structure = -1;
};

// True while no user name could stand for a register, a number or a whole
// sum in an operand: then a text of registers and numbers means only that.
inline bool No_Odd_Names() { return Shortcuts_On() && !Symbols.Odd_Names; }

int Label_Table_Create();
void Label_Table_Free();
int32_t Label_Create(const char* name, uint32_t length, uint32_t data_type, uint32_t address);
int32_t Label_Find(const char* name, uint32_t length, uint32_t update, Label_Hit* hit);
int32_t Label_Find_Any(const char* name, uint32_t length, uint32_t update, Label_Hit* hit);
// Label_Find_Any for a label's definition in a later pass: labels are defined
// in the same order in every pass, so the record after the one defined last
// is tried first, without hashing, and the table is walked in order.
int32_t Label_Find_Defined(const char* name, uint32_t length, uint32_t update, Label_Hit* hit);
void Label_Define_Pending(uint32_t data_type);
// At the end of each statement: the extent of the data label it defined.
void Data_Label_Close();
inline void Data_Label_Line_End() {
  if (Symbols.Data_Open >= 0) Data_Label_Close();
}
// A label, a PROC or a new pass: the data after it belongs to no earlier label.
inline void Data_Label_Break() { Symbols.Data_Last = -1; }
// The bytes of a data label's statement; false for a label not defined by data.
inline bool Data_Label_Extent(int32_t label, uint32_t* bytes) {
  const std::vector<uint32_t>& e = Symbols.Data_Extent;
  if (label < 0 || static_cast<size_t>(label) >= e.size() || e[static_cast<size_t>(label)] == 0) return false;
  *bytes = e[static_cast<size_t>(label)] - 1;
  return true;
}
// Marks a label as an instance of a structure (its members are label.member).
void Label_Set_Structure(const char* name, uint32_t length, int32_t structure);

// Whether the definition was met in this pass; a label's definition noted.
inline bool Label_Met_Now(int32_t i) { return Symbols.Label_Met[static_cast<size_t>(i)] == Pass.Pass_Number; }
void Label_Met_Here(int32_t i);
// Whether the label's definition was assembled: met in the last pass that
// ended (or in this one). The symbols and lists that outputs write skip the
// others, whose addresses are an older pass's.
inline bool Label_Assembled(int32_t i) {
  return Symbols.Label_Met[static_cast<size_t>(i)] >= Symbols.Ended_Pass;
}
// Notes that a PROC has a local label named as label i (-1: no such label).
void Label_Shadow(int32_t i);
// Whether a label of that name was made inside the open PROC.
bool Label_In_Open_Proc(const char* name, uint32_t length);
// Names used in this pass whose definition it did not meet, counted at its end.
void Unmet_Uses_Count();
// A use, in the pass that reports them, of a name whose definition the pass
// before did not meet: reported once per line. `key` is Used_Key's.
[[gnu::cold]] void Unmet_Use_Report(const char* message, uint64_t key, uint32_t met, const char* name,
                                    uint32_t length);
inline bool Unmet_Check_Due() { return Symbols.Unmet_Report; }
// At a pass's start: whether it reports them.
inline void Unmet_Pass_Start() { Symbols.Unmet_Report = Symbols.Unmet_Uses != 0 && Pass.Addresses_Settled != 0; }

// One name, one kind: a name is a label, an equate, a PROC, a text equate,
// a structure or a macro, and never a register's. A PROC's local label
// stands for a label of the program in that PROC only. Name_Taken tells
// whether `name` is already one of `kinds` (or an import), and reports it
// with `message` when it is; Name_Kind_Taken only tells.
enum : uint32_t {
  Name_Label = 1, Name_Equate = 2, Name_Proc = 4, Name_Text = 8, Name_Register = 16,
  Name_Local = 32,  // a local label of any PROC
  Name_Struc = 64, Name_Macro = 128,
};
bool Name_Taken(const char* message, const char* name, uint32_t length, uint32_t kinds);
bool Name_Kind_Taken(const char* name, uint32_t length, uint32_t kinds);
constexpr uint32_t Label_Other_Kinds = Name_Equate | Name_Proc | Name_Text | Name_Register | Name_Struc | Name_Macro;
constexpr uint32_t Equ_Other_Kinds = Name_Label | Name_Proc | Name_Text | Name_Local | Name_Struc | Name_Macro;

int Equ_Table_Init();
void Equ_Table_Free();
int32_t Equ_Create(const char* name, uint32_t length, uint32_t low, uint32_t high);
int32_t Equ_Find(const char* name, uint32_t length, uint64_t* value);
// For an equate found by Equ_Find: whether its value is an image address;
// if so Reloc_Target_Section is set as a label's find would set it.
bool Equ_Address_Use(int32_t index);
// An equate's definition met in this pass, or in every pass (a command-line name).
void Equ_Met_Here(int32_t i);
void Equ_Met_Always(int32_t i);
// Whether #ifdef counts it as defined: its definition was met in this pass.
bool Equ_Met_Now(int32_t i);

// Who names whom, for #if_used. A statement other than its definition that
// names a label or PROC notes this pass in the record's `used_pass`, with
// Used_Root when it stands outside every block kept by #if_used; one inside
// such a block is kept under the block's name, and the pass end follows the
// names from the roots (conditional assembly).
constexpr uint32_t Used_Root = 0x80000000u;
enum class Used_Kind : uint8_t { Equate, Proc, Label, Import, Member, Local_Label };
inline uint64_t Used_Key(Used_Kind kind, int32_t index) {
  return (static_cast<uint64_t>(kind) << 32) | static_cast<uint32_t>(index);
}
struct Use_Graph {
  struct Context {
    uint32_t depth;  // the level of its #if_used
    uint64_t key;
  };
  std::vector<Context> contexts;                           // open blocks kept by #if_used
  std::unordered_map<uint64_t, std::vector<uint64_t>> by;  // block's name -> names it names
  std::unordered_set<uint64_t> used;                       // the last pass's answer
  uint32_t used_pass = 0;                                  // the pass that answer came from
};
extern Use_Graph Uses;
void Cond_Note_Block_Use(bool proc, int32_t index, uint32_t* used_pass);
inline void Cond_Note_Use(bool proc, int32_t index, uint32_t* used_pass) {
  if (Uses.contexts.empty()) *used_pass = Pass.Pass_Number | Used_Root;
  else Cond_Note_Block_Use(proc, index, used_pass);
}
