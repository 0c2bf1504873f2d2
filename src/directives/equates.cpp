// The equate statements: `name equ value` and `name = value`.
#include "directives/equates.h"

#include "base/diag.h"
#include "base/options.h"
#include "base/text.h"
#include "directives/macro.h"
#include "directives/textequ.h"
#include "lang/dispatch.h"
#include "lang/expr.h"
#include "lang/operands.h"
#include "model/formats.h"
#include "model/imports.h"
#include "model/relocs.h"
#include "model/sections.h"
#include "model/struc.h"
#include "model/symbols.h"

// ---- `name equ value` ------------------------------------------------------

void Dir_Equ(const Keyword_Entry*) {
  if (!Equate_Name_From_Define()) Parser.Parser_Mode = Mode_Equ_Value;
}

namespace {

void Equ_Finish() {
  Params.pending_length = 0;
  Params.pending_name = nullptr;
  Parser.Parser_Mode = 0;
}

}  // namespace

// An equate is a number. An object's linker places the sections, so an
// address has no value there that an equate could keep (a label can).
bool Equ_Address_Refused(const char* message, const char* text, uint32_t length) {
  if (!Expr.Expr_Relocatable || Pass.Pass_Number < 2 || !Output_Is_Object()) return false;
  Error_Text(message, text, length);
  return true;
}

// The Equ_Address bits of the value just evaluated. An image is placed
// whole, so an address in it moves with it (an image-relative one does not);
// an object refuses an address equate, and a flat binary never moves.
uint32_t Evaluated_Address_Bits() {
  const Expr_State& e = Expr;
  if (!e.Expr_Relocatable || e.Expr_Reloc_Kind == Reloc_Rva32 || !Output_Is_Image())
    return 0;
  const uint32_t slot = e.Address_Slot == Section_Unrelocatable ? Equ_Slot_Refused
                        : e.Address_Slot < Max_Sections         ? e.Address_Slot
                                                                : Equ_Slot_Image;
  return Equ_Address | slot << Equ_Slot_Shift;
}

namespace {

// Marks an equate's value as provisional or not. A provisional value after
// pass 1 asks for another pass: a chain of forward equates settles one link
// a pass, while equates defined only by each other never do, and end with
// the pass limit rather than with pass 1's stand-in as their value.
void Equ_Set_Provisional(int32_t i, bool provisional) {
  Equ_Record& r = Symbols.Equates[i];
  r.flags = provisional ? r.flags | Equ_Provisional : r.flags & ~Equ_Provisional;
  if (provisional && Pass.Pass_Number > 1) Pass.Change_Counter += 1;
}

void Equ_Store(uint64_t value, bool provisional = false, uint32_t address = 0) {
  Params_Context& p = Params;
  const char* name = p.pending_name;
  uint32_t length = p.pending_length;
  provisional = provisional || Symbols.Provisional_Reads != 0;
  if (Pass.Pass_Number == 1) {
    if (Equ_Find(name, length, nullptr) >= 0) Error_Text("EQU, double defined?  ", name, length);
    else if (!Name_Taken("EQU, double defined?  ", name, length, Equ_Other_Kinds)) {
      int32_t i = Equ_Create(name, length, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
      if (i >= 0) {
        Symbols.Equates[i].flags |= Equ_Constant | address;
        Equ_Set_Provisional(i, provisional);
      }
    }
    return;
  }
  int32_t i = Equ_Find(name, length, nullptr);
  if (i < 0) {
    Error_Text("EQU, expresion not defined?  ", name, length);
    return;
  }
  Equ_Met_Here(i);
  Equ_Record& r = Symbols.Equates[i];
  r.use_count -= 1;  // the statement's own lookup is not a use
  if (Equ_Assigned(i)) {
    Equ_Assign(i, value, address, provisional);  // #load gives it values too
    return;
  }
  // An address gets a wider form and a relocation where a number may not.
  if (r.value != value || (r.flags & Equ_Address_Mask) != address) Pass.Change_Counter += 1;
  r.value = value;
  r.flags = (r.flags & ~Equ_Address_Mask) | address;
  Equ_Set_Provisional(i, provisional);
}

}  // namespace

void Equ_Statement(const char* text, uint32_t length) {
  Params_Context& p = Params;
  if (p.pending_length == 0) {
    Error_Text("EQU, needs a name: ", text, length);
    Equ_Finish();
    return;
  }
  Symbols.Provisional_Reads = 0;
  uint32_t size = 0, offset = 0, type = 0;
  if (Struc_Size_Of_Name(text, length, &size)) {
    Equ_Store(size);
    Equ_Finish();
    return;
  }
  if (Struc_Member_Of_Name(text, length, &offset, &type)) {
    Equ_Store(offset);
    Equ_Finish();
    return;
  }
  if (Run_Modifier(text, length)) return;  // the name stays pending
  Eval_Result r = Eval_Value(text, length);
  // A constant whose expression left the 64-bit range has wrapped: each use
  // of the name would carry the wrong number. (An assignment may wrap on
  // purpose, as a hash computed in a loop does.)
  if (r.status == 0 && Expr.Expr_Overflow) Error_Final_Text("Value too big: ", text, length);
  if (r.status == 0) {
    if (!Equ_Address_Refused("EQU, an address is no number in an object file: ", text, length))
      Equ_Store(r.value, false, Evaluated_Address_Bits());
    Equ_Finish();
    return;
  }
  if (Macro_Start_Call_From_Equ(text, length)) return;
  if (Str_Func_Start(text, length)) return;
  if (Pass.Pass_Number == 1) {
    Equ_Store(1, true);
  } else {
    Error_Text("EQU, expresion not defined?  ", text, length);
  }
  Equ_Finish();
}

// ---- `name = value` ----------------------------------------------------------

void Asign_Value(const char* text, uint32_t length) {
  Params_Context& p = Params;
  if (p.pending_length == 0) {  // reported by Asign_Start
    Equ_Finish();
    return;
  }
  uint64_t value = 1;
  uint32_t address = 0;
  Symbols.Provisional_Reads = 0;
  Eval_Result r = Eval_Value(text, length);
  const bool provisional = r.status != 0 || Symbols.Provisional_Reads != 0;
  if (r.status == 0) {
    value = r.value;
    address = Evaluated_Address_Bits();
    if (Equ_Address_Refused("ASIGN, an address is no number in an object file: ", text, length)) {
      Equ_Finish();
      return;
    }
  } else if (Pass.Pass_Number != 1) {
    Error_Text("ASIGN, expression unknown: ", text, length);
    Equ_Finish();
    return;
  }
  const char* name = p.pending_name;
  uint32_t name_length = p.pending_length;
  int32_t i = Symbols.Equates.Find(name, name_length);  // the assignment is no use of its name
  if (i >= 0 && (Symbols.Equates[i].flags & Equ_Constant)) {
    // Each pass would set it twice, to each value in turn, and never settle.
    if (Pass.Pass_Number == 1) Error_Text("EQU, double defined?  ", name, name_length);
    Equ_Finish();
    return;
  }
  if (i < 0 && Name_Taken("EQU, double defined?  ", name, name_length, Equ_Other_Kinds)) {
    Equ_Finish();
    return;
  }
  if (i < 0) {
    i = Equ_Create(name, name_length, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
    if (i < 0) {
      Equ_Finish();
      return;
    }
  }
  Equ_Assign(i, value, address, provisional);
  Equ_Finish();
}

bool Equ_Assigned(int32_t i) {
  return static_cast<size_t>(i) < Symbols.Assignments.size() && Symbols.Assignments[static_cast<size_t>(i)].pass != 0;
}

// Reassignment within a pass is normal (`i = i + 1`): compare with the same
// assignment of the previous pass, not with the last value.
void Equ_Assign(int32_t i, uint64_t value, uint32_t address, bool provisional) {
  if (Symbols.Assignments.size() <= static_cast<size_t>(i)) Symbols.Assignments.resize(static_cast<size_t>(i) + 1);
  Assign_History& h = Symbols.Assignments[static_cast<size_t>(i)];
  if (h.pass != Pass.Pass_Number) {
    h.previous.swap(h.current);
    h.current.clear();
    if (h.pass + 1 != Pass.Pass_Number) h.previous.clear();
    h.pass = Pass.Pass_Number;
  }
  size_t k = h.current.size();
  bool had_previous = Pass.Pass_Number > 1;
  const Assigned_Value assigned{value, address};
  if (had_previous && (k >= h.previous.size() || h.previous[k] != assigned)) Pass.Change_Counter += 1;
  h.current.push_back(assigned);
  Equ_Met_Here(i);
  Symbols.Equates[i].value = value;
  Symbols.Equates[i].flags = (Symbols.Equates[i].flags & ~Equ_Address_Mask) | address;
  Equ_Set_Provisional(i, provisional);
}

// ---- Parser modes of the equate statements ----------------------------------------

namespace {
const Mode_Handler Equ_Words[] = {
    {Mode_Equ_Value, Equ_Statement},
    {Mode_Asign_Value, Asign_Value},
};
}  // namespace
extern const Mode_Table Equ_Mode_Table = {"equates", Equ_Words, 2, nullptr, 0, nullptr, 0};
