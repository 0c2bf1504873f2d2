// Procedures. A PROC is made in pass 1 with its USES and ARG items and its
// local labels; later passes find it, move its address and count the change.
// LOCALs are made anew in every pass. The prologue is written in front of the
// first code of the body, the epilogue by every `ret` inside it; both use only
// the stack family's workers.
#include "directives/proc.h"

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/diag.h"
#include "base/options.h"
#include "base/text.h"
#include "directives/flow.h"
#include "directives/location.h"
#include "encode/control.h"
#include "encode/modrm.h"
#include "encode/stack.h"
#include "lang/dispatch.h"
#include "lang/expr.h"
#include "lang/keywords.h"
#include "lang/operands.h"
#include "model/imports.h"
#include "model/sections.h"
#include "model/struc.h"
#include "model/symbols.h"

using namespace proc_pool;

namespace {


// The current PROC's convention, ARG count and VARG mark, copied beside its
// place: an INVOKE reads them with the place its lookup found.
void Mirror_Current() {
  Proc_State& s = Procs;
  if (s.current < 0) return;
  const Proc_Record& r = s.table[static_cast<uint32_t>(s.current)];
  Proc_Place& place = s.names[s.current];
  place.convention = r.convention;
  place.arg_count = r.args.count;
  place.varg = (r.flags & 1) != 0;
}

uint32_t Source_Line() {
  const File_Name_Slot* f = Current_File_Name();
  return Options.Debug_Info && f ? f->line : 0;
}

uint32_t Stack_Item_Size() { return Mode() == Code_16 ? 2 : Mode() == Code_32 ? 4 : 8; }

bool Aligned_Convention(uint32_t c) { return c == Conv_Win64_Push || c == Conv_Win64 || c == Conv_Lin64; }

// A register name: `call ecx` or `[a]` would mean two things. Keywords are
// no reserved words here: the name is read where no keyword is looked up.
bool Name_Reserved(const char* text, uint32_t length) {
  Register_Hit reg;
  return Register_Find(text, length, &reg) == 0;
}

// Names checked before they are stored: length and register names.
bool Name_Ok(const char* text, uint32_t length, uint32_t max, const char* too_long, const char* reserved) {
  if (length > max || Str_Has_Nul(text, length)) {
    Error_Text(too_long, text, length);
    return false;
  }
  if (reserved && Name_Reserved(text, length)) {
    Error_Text(reserved, text, length);
    return false;
  }
  return true;
}

int32_t Proc_Create(const char* name, uint32_t length) {
  Proc_State& s = Procs;
  if ((!s.names.Created() && s.names.Create(Proc_Grow_Step, Proc_Grow_Step, Tape_Procs) != 0) || s.names.Add(name, length, 0) < 0) {
    Error_Text("PROC, can not create more: ", name, length);
    Diag.Stop_Flag += 1;
    return -1;
  }
  const int32_t index = static_cast<int32_t>(s.table.size());
  Proc_Place& place = s.names[index];
  place.section = Sections.Current_Section;
  place.start = Sections.Location_Counter;
  Proc_Record r;
  r.met_pass = Pass.Pass_Number;
  r.convention = s.default_convention;
  r.first_line = Source_Line();
  r.uses.first = static_cast<uint32_t>(s.uses.size());
  r.args.first = static_cast<uint32_t>(s.args.size());
  r.locals.first = static_cast<uint32_t>(s.locals.size());
  r.labels.first = static_cast<uint32_t>(s.labels.size());
  s.table.push_back(r);
  s.current = index;
  Mirror_Current();
  return index;
}

// ---- PROC and ENDP ----------------------------------------------------------------

void Close_Current() {
  Proc_Record* p = Proc_Current_Record();
  if (p) {
    p->end = Sections.Location_Counter;
    p->last_line = Source_Line();
  }
  Procs.current = -1;
  Procs.block_mode = 0;
}

void Refuse_Header() {
  Procs.block_mode = 0;
  Procs.refused_open = true;
}

void Proc_Statement(const char* text, uint32_t length) {
  Parser.Parser_Mode = 0;
  if (!Name_Ok(text, length, Proc_Name_Max, "PROC, name too long: ", "PROC, name is reserved: ")) {
    Refuse_Header();
    return;
  }
  if (Pass.Pass_Number == 1) {
    const bool known = Proc_Find(text, length, 0) >= 0;
    if (known) Error_Text("PROC already defined: ", text, length);
    if (known || Name_Taken("PROC already defined: ", text, length,
                            Name_Label | Name_Equate | Name_Text | Name_Local | Name_Struc | Name_Macro)) {
      Refuse_Header();
      return;
    }
    Align_Location(Procs.align);
    Proc_Create(text, length);
    return;
  }
  const int32_t index = Proc_Find(text, length, 1);
  if (index < 0) {
    Error_Text("PROC unknown: ", text, length);
    Refuse_Header();
    return;
  }
  Procs.current = index;
  Proc_Record& p = Procs.table[static_cast<uint32_t>(index)];
  p.locals = {static_cast<uint32_t>(Procs.locals.size()), 0};  // its LOCALs of this pass follow
  p.local_bytes = 0;
}

// ---- USES -------------------------------------------------------------------------

void Uses_Statement(const char* text, uint32_t length) {
  Proc_Record* p = Proc_Current_Record();
  if (!p) {
    Error_Text("USES Outside PROC: ", text, length);
    return;
  }
  if (Pass.Pass_Number != 1) return;
  Register_Hit reg;
  if (Register_Find(text, length, &reg) != 0) {
    Error_Text("USES, item unknown: ", text, length);
    return;
  }
  Uses_Item item{};
  item.number = reg.number;
  item.size = reg.size;
  if (reg.reg_class == Reg_General) {
    if (!Register_Usable(text, length, reg.number, reg.size, reg.reg_class)) return;
    if (reg.size == 8) {
      Error_Text("USES, can not save this register: ", text, length);
      return;
    }
    item.kind = 1;
  } else if (reg.reg_class == Reg_Segment && reg.number != 1) {  // cs can not be popped
    item.kind = 2;
  } else {
    Error_Text("USES, can not save this register: ", text, length);
    return;
  }
  if (Procs.block_mode == 2) {
    Error_Text("USES, must precede the first code of PROC: ", text, length);
    return;
  }
  Proc_State& s = Procs;
  item.name = Name_Into(s.item_names, text, length);
  if (p->uses.count >= Uses_Max) {
    Error_Text("USES, too many items: ", text, length);
    Items(s.uses, p->uses).back() = item;
    return;
  }
  Append(s.uses, p->uses) = item;
}

// ---- ARG --------------------------------------------------------------------------

// An ARG or a LOCAL of that name.
bool Frame_Has(const Proc_Record& p, const char* text, uint32_t length) {
  Proc_State& s = Procs;
  for (const Arg_Item& a : Items(s.args, p.args))
    if (Name_Is(s.item_names, a.name, text, length)) return true;
  for (const Local_Item& l : Items(s.locals, p.locals))
    if (Name_Is(s.local_names, l.name, text, length)) return true;
  return false;
}

void Arg_Statement(const char* text, uint32_t length) {
  Proc_Record* p = Proc_Current_Record();
  if (!p) {
    Error_Text("ARG, can not be used outside of PROC: ", text, length);
    return;
  }
  if (Pass.Pass_Number != 1) return;
  if (!Name_Ok(text, length, Item_Name_Max, "ARG, name too long: ", "ARG, name is reserved: ")) return;
  // The ARGs and the LOCALs are one name space: the frame.
  if (Frame_Has(*p, text, length)) {
    Error_Text("ARG, is double defined: ", text, length);
    return;
  }
  if (p->args.count >= Arg_Max) {
    Error_Text("ARG, can not create more: ", text, length);
    return;
  }
  const uint32_t s = Stack_Item_Size();
  p->arg_bytes += s;
  const Pool_Name name = Name_Into(Procs.item_names, text, length);
  Append(Procs.args, p->args) = {name, p->arg_bytes + s, 8 * s};
  Mirror_Current();
  Symbol_Name_Added(text, length);
}

// ---- LOCAL ------------------------------------------------------------------------

// Places the LOCAL again after its count or type changed: count items of
// its stack item size, below what the LOCALs before it take. The frame stays
// below 2^31 bytes, so offsets never wrap.
void Local_Place(Proc_Record& p, Local_Item& item, const char* text, uint32_t length) {
  uint64_t end = item.base + item.count * static_cast<uint64_t>(item.stack_item);
  if (end >= 0x80000000ull) {
    Error_Text("LOCAL, count is out of range: ", text, length);
    item.count = 1;
    item.stack_item = Stack_Item_Size();
    end = item.base + item.stack_item;
  }
  item.offset = static_cast<uint32_t>(end);
  p.local_bytes = item.offset;
}

void Local_Name(Proc_Record& p, const char* text, uint32_t length) {
  if (!Name_Ok(text, length, Item_Name_Max, "LOCAL, name too long: ", "LOCAL, name is reserved: ")) return;
  if (Frame_Has(p, text, length)) {
    Error_Text("LOCAL, var is double defined: ", text, length);
    return;
  }
  if (p.locals.count >= Local_Max) {
    Error_Text("Can not create more LOCALs for procedure: ", text, length);
    return;
  }
  const uint32_t s = Stack_Item_Size();
  if (p.local_bytes + static_cast<uint64_t>(s) >= 0x80000000ull) {
    Error_Text("LOCAL, count is out of range: ", text, length);
    return;
  }
  Local_Item item{Name_Into(Procs.local_names, text, length), p.local_bytes, 0, s, 1, 8 * s, Pool_Name{}};
  Local_Place(p, item, text, length);
  Symbol_Name_Added(text, length);
  Append(Procs.locals, p.locals) = item;
}

// The LOCAL made last, or none.
Local_Item* Last_Local(Proc_Record& p) {
  std::span<Local_Item> items = Items(Procs.locals, p.locals);
  return items.empty() ? nullptr : &items.back();
}

// `[n]` after a LOCAL name: the text between the brackets.
void Local_Count(Proc_Record& p, const char* text, uint32_t length, const char* word, uint32_t word_length) {
  if (!Last_Local(p)) {
    Error_Text("LOCAL, expecting local name first: ", word, word_length);
    return;
  }
  const Stripped_Text t = Expr_Strip_Blanks(text, length);
  if (t.length == 0) {
    Error_Text("Empty or orphan brackets? : ", word, word_length);
    return;
  }
  const Eval_Result e = Eval_Value(t.text, t.length);
  if (e.status != 0) {
    // A count defined further down is known from pass 2 on.
    if (Pass.Pass_Number > 1) Error_Text("Symbol unknown: ", word, word_length);
    return;
  }
  if (e.value == 0) {
    Error_Text("LOCAL, [0] is not allowed: ", word, word_length);
    return;
  }
  if (static_cast<int64_t>(e.value) < 0 || e.value >= 0x80000000ull) {
    Error_Text("LOCAL, count is out of range: ", word, word_length);
    return;
  }
  Local_Item& item = *Last_Local(p);
  item.count = e.value;
  Local_Place(p, item, word, word_length);
}

void Local_Type(Proc_Record& p, const char* text, uint32_t length) {
  if (length < 2) {
    Error_Text("LOCAL, type token is too small:  ", text, length);
    return;
  }
  uint32_t size = 0;
  if (!Struc_Size_Of_Name(text + 1, length - 1, &size)) {
    if (Pass.Pass_Number > 1) Error_Text("LOCAL, type is unknown:  ", text, length);
    return;
  }
  if (!Last_Local(p)) {
    Error_Text("LOCAL, expecting local name first: ", text, length);
    return;
  }
  const Pool_Name type = Name_Into(Procs.local_names, text + 1, length - 1);
  Local_Item& item = *Last_Local(p);
  const uint32_t s = Stack_Item_Size();
  item.stack_item = (size + s - 1) / s * s;
  if (item.stack_item == 0) item.stack_item = s;
  item.type = type;
  item.size = 0;  // as a structure label: the size comes from a keyword or the other operand
  Local_Place(p, item, text, length);
}

bool Local_Usable(const char* text, uint32_t length) {
  if (Procs.block_mode == 2) {
    Error_Text("LOCAL, must precede the first code of PROC: ", text, length);
    return false;
  }
  return true;
}

void Local_Statement(const char* text, uint32_t length) {
  Proc_Record* p = Proc_Current_Record();
  if (!p) return;
  if (!Local_Usable(text, length)) return;
  if (text[0] == ':') {
    Local_Type(*p, text, length);
    return;
  }
  // The scanner keeps `name[n]` as one word.
  uint32_t bracket = 0;
  while (bracket < length && text[bracket] != '[') ++bracket;
  if (bracket == length) {
    Local_Name(*p, text, length);
    return;
  }
  if (bracket == 0 || text[length - 1] != ']') {
    Error_Text("Empty or orphan brackets? : ", text, length);
    return;
  }
  const uint32_t before = p->locals.count;
  Local_Name(*p, text, bracket);
  if (p->locals.count == before) return;
  Local_Count(*p, text + bracket + 1, length - bracket - 2, text, length);
}

void Local_Count_Bracket(const char* text, uint32_t length) {
  Proc_Record* p = Proc_Current_Record();
  if (!p) return;
  if (!Local_Usable(text, length)) return;
  if (length <= 2) {
    Error_Text("Empty or orphan brackets? : ", text, length);
    return;
  }
  Local_Count(*p, text + 1, length - 2, text, length);
}

// ---- Prologue and epilogue ----------------------------------------------------------

void Prologue(Proc_Record& p) {
  const bool aligned = Aligned_Convention(p.convention);
  if (p.convention != Conv_Noframe) {
    uint32_t frame = p.local_bytes;
    if (aligned && (frame & 8)) frame += 8;
    if (frame > Frame_Max) Error_Text("LOCAL, frame is too big: ", Proc_Name(Procs.current), Proc_Name_Length(Procs.current));
    Emit_Enter(frame, 0);
  }
  const std::span<const Uses_Item> uses = Items(Procs.uses, p.uses);
  for (const Uses_Item& u : uses) {
    if (u.kind == 2) {
      Encode_Push_Sreg(u.number);
      continue;
    }
    // A 2-byte push would leave the stack off its 16-byte alignment.
    if (aligned && u.size == 16) {
      Error_Text("USES, can not save this register: ", Text_Of(Procs.item_names, u.name), u.name.length);
      continue;
    }
    Encode_Push_Reg(u.number, u.size);
  }
  // The aligned conventions keep rsp on 16 bytes: an odd count pushes the
  // last item once more.
  if (aligned && (uses.size() & 1)) {
    const Uses_Item& u = uses.back();
    if (u.kind == 2) Encode_Push_Sreg(u.number);
    else if (u.size != 16) Encode_Push_Reg(u.number, u.size);
  }
}

}  // namespace

void Proc_Epilogue() {
  Proc_Record* p = Proc_Current_Record();
  if (!p) return;
  const std::span<const Uses_Item> uses = Items(Procs.uses, p->uses);
  if (Aligned_Convention(p->convention) && (uses.size() & 1)) {
    const Uses_Item& u = uses.back();
    if (u.kind == 2) Encode_Pop_Sreg(u.number);
    else if (u.size != 16) Encode_Pop_Reg(u.number, u.size);
  }
  for (size_t i = uses.size(); i-- > 0;) {
    const Uses_Item& u = uses[i];
    if (u.kind == 2) Encode_Pop_Sreg(u.number);
    else if (!(Aligned_Convention(p->convention) && u.size == 16)) Encode_Pop_Reg(u.number, u.size);
  }
  switch (p->convention) {
    case Conv_Noframe: Emit_Ret(); return;
    case Conv_Stdcall:
      Emit_Leave();
      if (p->arg_bytes) Emit_Ret_N(p->arg_bytes);
      else Emit_Ret();
      return;
    default:
      Emit_Leave();
      Emit_Ret();
      return;
  }
}

void Proc_Prologue_Due() {
  Procs.block_mode = 2;
  Proc_Record* p = Proc_Current_Record();
  if (p) Prologue(*p);
}


void Proc_File_End_Checks() {
  if (Diag.Include_Depth == 0 && Procs.current >= 0 && !Diag.Stop_Flag)
    Error_Text("ENDP is missing for: ", Proc_Name(Procs.current), Proc_Name_Length(Procs.current));
}

// ---- Keyword handlers ---------------------------------------------------------------

void Dir_Proc(const Keyword_Entry* keyword) {
  (void)keyword;
  Flow_Proc_Checks();
  Data_Label_Break();
  if (Procs.current >= 0) {
    Error_Text("PROC, previous PROC not closed: ", Proc_Name(Procs.current), Proc_Name_Length(Procs.current));
    Close_Current();
  }
  Procs.refused_open = false;
  // A structure definition emits nothing: a frame's code would land in the
  // section in the middle of it.
  if (Struc_Is_Open()) {
    const char* name = Strucs.Struc_Current >= 0 ? Strucs.Strucs.Name(Strucs.Struc_Current) : "";
    Error_Text("PROC, can not be used inside STRUC: ", name, Str_Len(name));
    Refuse_Header();
    Not_Implemented_Skip_Statement();
    return;
  }
  Procs.block_mode = 1;
  Parser.Parser_Mode = Mode_Proc_Name;
}

void Dir_Endp(const Keyword_Entry*) {
  Flow_Proc_Checks();
  if (Procs.current < 0) {
    if (!Procs.refused_open) Error_Msg("Unmached ENDP ?: ");
    Procs.refused_open = false;
    return;
  }
  Close_Current();
}

void Dir_Uses(const Keyword_Entry*) {
  Params_Reset();
  Parser.Parser_Mode = Mode_Uses_Item;
}

void Dir_Arg(const Keyword_Entry*) {
  Params_Reset();
  Parser.Parser_Mode = Mode_Arg_Item;
}

void Dir_Local(const Keyword_Entry* keyword) {
  if (Procs.current < 0) {
    Error_Msg("LOCAL Outside of PROC: ");
    (void)keyword;
    Not_Implemented_Skip_Statement();
    return;
  }
  Params_Reset();
  Parser.Parser_Mode = Mode_Local_Item;
}

void Set_Call_Convention(const Keyword_Entry* keyword) {
  // A convention on a line that names an import belongs to the import.
  if (Import_Func_Set_Convention(keyword->payload[0])) return;
  Proc_Record* p = Proc_Current_Record();
  if (!p) return;
  if (Procs.block_mode == 2) {
    Error_Text("PROC, convention must precede the first code: ", keyword->name, keyword->name_length);
    return;
  }
  p->convention = keyword->payload[0];
  Mirror_Current();
}

void Set_Varg(const Keyword_Entry*) {
  if (Import_Func_Set_Varg()) return;
  Proc_Record* p = Proc_Current_Record();
  if (!p) return;
  p->flags |= 1;
  Mirror_Current();
}

namespace {
const Mode_Handler Words[] = {
    {Mode_Proc_Name, Proc_Statement},
    {Mode_Uses_Item, Uses_Statement},
    {Mode_Arg_Item, Arg_Statement},
    {Mode_Local_Item, Local_Statement},
};
const Mode_Handler Brackets[] = {
    {Mode_Local_Item, Local_Count_Bracket},
};
// uses, arg and local take items up to the line end.
const Mode_Traits Traits[] = {
    {Mode_Uses_Item, 0, Line_End::Ends},
    {Mode_Arg_Item, 0, Line_End::Ends},
    {Mode_Local_Item, 0, Line_End::Ends},
};
}  // namespace

extern const Mode_Table Proc_Mode_Table = {
    "procedures", Words, 4, Brackets, 1, nullptr, 0, Traits, sizeof Traits / sizeof Traits[0]};
