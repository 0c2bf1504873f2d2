// .IF/.ELSEIF/.ELSE/.ENDIF, .WHILE/.ENDW and .REPEAT/.UNTIL.
//
// One condition compiler serves the three: each comparison writes a CMP and
// reserves a slot for a conditional jump whose target is not known yet; the
// slot is written once the target is known by rewinding the write position to
// it. Slots are reserved and written in the same pass, and their sizes are
// fixed (6 bytes for a Jcc, 5 for a JMP), so the layout never depends on them.
#include "directives/flow.h"

#include <vector>

#include "base/diag.h"
#include "directives/condition_ops.h"
#include "encode/alu.h"
#include "encode/branch.h"
#include "encode/opcodes.h"
#include "lang/dispatch.h"
#include "lang/operands.h"
#include "model/sections.h"

namespace {

// Dir_If refuses a new .IF once this many are open, and each of the .WHILE and .REPEAT stacks has
// its own separate cap of Loop_Nesting_Limit.
constexpr uint32_t If_Nesting_Limit = 64;
constexpr uint32_t Loop_Nesting_Limit = 128;
// Limit_Reached compares these against the pending list's size before an entry is added. For
// .WHILE, the final jump-if-false of the line counts toward the limit too.
constexpr uint32_t If_Pending_Limit = 32;
constexpr uint32_t Loop_Pending_Limit = 48;

// A reserved jump: where it is written and the address it runs at.
struct Slot {
  // Write_Slot and Same_Section compare this with the current section. Offset is the byte position
  // in the section's output, and address is the Location_Counter value the jump is encoded from.
  uint32_t section;
  uint32_t offset;
  uint32_t address;
};

// Takes a snapshot of the current position and writes nothing. It is used for loop heads and
// bodies that later jumps target.
Slot Here() { return {Sections.Current_Section, Sections.Section_Write_Offset, Sections.Location_Counter}; }

// The snapshot is taken before Emit_Fill advances both the write offset and the location counter
// by n bytes, so the code that follows lands after the slot.
Slot Reserve(uint32_t n) {
  Slot s = Here();
  Emit_Fill(n);
  return s;
}

// The section name is read only when Section_Count is non-negative and the current index is inside
// the table. Otherwise the message carries an empty name of length 0.
void Crosses_Sections() {
  const Section_State& s = Sections;
  const char* name = "";
  uint32_t length = 0;
  if (s.Section_Count >= 0 && s.Current_Section <= static_cast<uint32_t>(s.Section_Count)) {
    name = s.Section_Table[s.Current_Section].name;
    length = s.Section_Table[s.Current_Section].name_length;
  }
  Error_Text(".IF/.WHILE, block crosses sections: ", name, length);
}

// Runs `write` with the write position moved to the slot.
template <typename Write>
void Write_Slot(const Slot& slot, Write write) {
  // When the block has moved to another section, only the error is reported, and the slot keeps
  // its filler bytes.
  Section_State& s = Sections;
  if (slot.section != s.Current_Section) {
    Crosses_Sections();
    return;
  }
  // The current position is saved, the slot position is written in, and the saved one is restored
  // after `write`, so emission resumes right after the code already written. Branch_Slot_Rewrite
  // is set only for the duration of the rewrite.
  uint32_t offset = s.Section_Write_Offset;
  uint32_t address = s.Location_Counter;
  s.Section_Write_Offset = slot.offset;
  s.Location_Counter = slot.address;
  Branch_Slot_Rewrite(true);
  write();
  Branch_Slot_Rewrite(false);
  s.Section_Write_Offset = offset;
  s.Location_Counter = address;
}

// A jump to an earlier position of the same section (a loop head).
bool Same_Section(const Slot& target) {
  // Backward jumps to a loop head are emitted at the current position rather than into a slot, so
  // only the section needs checking.
  if (target.section == Sections.Current_Section) return true;
  Crosses_Sections();
  return false;
}

// ---- The condition compiler ----------------------------------------------------------

enum Pending_Type : uint32_t { Jump_If_True = 1, Jump_If_False = 2 };

// Group is the parenthesis depth the entry was made at. Active is cleared once the slot is
// written, so no slot is written twice. Code and is_signed are copied from the comparison when it
// is closed.
struct Pending {
  uint32_t type;
  uint32_t code;
  uint32_t is_signed;
  int32_t group;
  bool active;
  Slot slot;
};

// Operands counts the records filled in Params.op, from 0 to 2. Code 0 means no comparison
// operator has been read yet. Group rises at `(` and falls at `)`.
struct Condition {
  std::vector<Pending> pending;
  int32_t group = 0;
  uint32_t operands = 0;
  uint32_t code = 0;       // of the comparison being read
  uint32_t is_signed = 0;
  bool failed = false;     // an error was reported: the rest is not read
  void Clear() {
    failed = false;
    pending.clear();
    group = 0;
    operands = 0;
    code = 0;
    is_signed = 0;
  }
};

// The messages of one construct.
struct Texts {
  // Unknown_operand goes to the operand parsers. Mode is restored after every `&&`/`||`, and
  // pending_limit caps the pending list.
  const char* unknown_operand;   // nullptr: the operand parser's own words
  const char* too_many_operands;
  const char* misplaced_operator;
  const char* too_many_conditions;
  const char* cmp_failed;        // at `&&`/`||`
  const char* cmp_failed_end;    // at the line end
  uint32_t pending_limit;
  uint32_t mode;
};

const Texts If_Texts = {".IF unknown operand: ", ".IF too many operands: ", ".IF, misplaced operator: ", ".IF, too many conditions. ",
                        ".IF unknown CMP encode mode. ", ".IF unknown CMP encode mode. ", If_Pending_Limit,
                        Mode_If_Condition};
const Texts While_Texts = {nullptr, ".WHILE, too many operands: ", ".WHILE, missplaced operator? :",
                           ".WHILE, too many conditions. ", ".WHILE, unknown CMP mode ", ".WHILE, unknown CMP mode ",
                           Loop_Pending_Limit, Mode_While};
const Texts Until_Texts = {nullptr, ".UNTIL, too many operands: ", ".UNTIL, misplaced operator: ",
                           ".UNTIL, too many conditions. ", ".WHILE, unknown CMP mode ",
                           ".UNTIL, unknown CMP encode mode ", Loop_Pending_Limit, Mode_Until};

constexpr const char* Unbalanced = ".IF / .WHILE / .UNTIL unbalanced parentheses ";

// Writes the CMP of the comparison read so far; takes its `signed` flag.
void Compare(Condition& c, const char* failed) {
  // The signed flag is taken before any check, so a failed comparison still carries one. On
  // failure, code is forced to 1 so that later jump writers get a code they know and do not report
  // "unknown condition" a second time.
  c.is_signed = Params.flags.signed_;
  if (c.code == 0 && !c.failed) {
    // Nothing to test (`.if eax`, a trailing `||`): reported once, here.
    Error_Msg(".IF / .WHILE / .UNTIL unknown condition ");
    c.failed = true;
  }
  if (c.failed) {
    c.code = 1;
    return;
  }
  // A comparison operator with no operands emits no CMP. Its jump then tests the flags as they
  // already are.
  if (c.operands == 0) return;
  if (Emit_Cmp() == -1) Error_Msg(failed);
}

// The condition's last comparison, at the line end: every `(` closed.
void Compare_Last(Condition& c, const char* failed) {
  // A non-zero group at the line end means a `(` was never closed. It is reported once, and
  // Compare then skips the CMP.
  if (c.group != 0 && !c.failed) {
    Error_Msg(Unbalanced);
    c.failed = true;
  }
  Compare(c, failed);
}

bool Limit_Reached(const Condition& c, const Texts& t) {
  // Reaching the limit is fatal. Stop_Flag is raised and the caller adds nothing.
  if (c.pending.size() < t.pending_limit) return false;
  Error_Msg(t.too_many_conditions);
  Diag.Stop_Flag += 1;
  return true;
}

void Write_Pending(const Pending& p, uint64_t target) {
  Write_Slot(p.slot, [&] {
    if (p.type == Jump_If_True) Emit_Jcc_True(target, p.code, p.is_signed);
    else Emit_Jcc_False(target, p.code, p.is_signed);
  });
}

// `&&` (adds a jump-if-false) or `||` (adds a jump-if-true). The entries of a
// parenthesis closed before this operator are settled here: those of the
// other type reach the next comparison, the rest now belong to this group.
void Join(Condition& c, const Texts& t, uint32_t type, const char* text, uint32_t length) {
  // One operand means the second operand is missing, and nothing at all means the operator opens
  // the condition or follows another one. A bare flag test (code set, no operands) is accepted.
  if (c.operands == 1 || (c.operands == 0 && c.code == 0)) {
    Error_Text(t.misplaced_operator, text, length);
    c.failed = true;
    return;
  }
  if (Limit_Reached(c, t)) return;
  Compare(c, t.cmp_failed);
  // The new jump is reserved right after the CMP. The position after it, `next`, is where the
  // following comparison starts.
  c.pending.push_back({type, c.code, c.is_signed, c.group, true, Reserve(6)});
  uint64_t next = Sections.Location_Counter;
  // Example `(a || b) && c`: at `||` (depth 1), a's jump-if-true is added at group 1. At `&&`
  // (depth 0), b's jump-if-false is added. a's entry is deeper and of the other type, so it is
  // written to jump to `next`, the start of c. The same-type entries are lifted to the outer group
  // so that a later `)` or line end treats them with it.
  for (Pending& p : c.pending) {
    if (!p.active || p.group <= c.group) continue;
    if (p.type != type) {
      Write_Pending(p, next);
      p.active = false;
    } else {
      p.group = c.group;
    }
  }
  // The next comparison starts from empty operand records, under the condition's parser mode.
  c.operands = 0;
  c.code = 0;
  Params_Reset();
  Parser.Parser_Mode = t.mode;
}

// The record the next operand goes to, or nullptr after too many.
Operand_Record* Next_Operand(Condition& c, const Texts& t, const char* text, uint32_t length) {
  // Once the condition has failed, every later operand is dropped without a message.
  if (c.failed) return nullptr;
  if (c.operands >= 2) {
    Error_Text(t.too_many_operands, text, length);
    c.failed = true;
    return nullptr;
  }
  // A second operand with no comparison operator before it is reported, but it is still stored, so
  // the condition goes on being read.
  if (c.operands == 1 && c.code == 0) Error_Text(".IF / .WHILE / .UNTIL unknown condition ", text, length);
  return &Params.op[c.operands];
}

// An operand that could not be read ends the condition: it is reported once,
// without a compare of its own.
void Stored(Condition& c, int result) {
  // A result of 1 stores nothing that counts, so the next operand reuses the same record. A result
  // of -1 ends the condition.
  if (result != 1) c.operands += 1;
  if (result == -1) c.failed = true;
}

void Condition_Word(Condition& c, const Texts& t, const char* text, uint32_t length) {
  if (c.failed) return;
  // Parentheses reach this function as one-character words. A `)` at depth 0 has no partner.
  if (length == 1 && (text[0] == '(' || text[0] == ')')) {
    if (text[0] == ')' && c.group == 0) {
      Error_Text(Unbalanced, text, length);
      c.failed = true;
      return;
    }
    c.group += text[0] == '(' ? 1 : -1;
    return;
  }
  uint32_t kind = 0, code = 0;
  // A hit of kind 2 is a logical operator, and its code 1 adds a jump-if-false. Any other hit is a
  // comparison operator, which is refused after two operands or after another comparison operator.
  if (If_Condition_Find(text, length, &kind, &code) == 0) {
    if (kind == 2) {
      Join(c, t, code == 1 ? Jump_If_False : Jump_If_True, text, length);
      return;
    }
    if (c.operands >= 2 || c.code != 0) {
      Error_Text(t.misplaced_operator, text, length);
      c.failed = true;
      return;
    }
    c.code = code;
    return;
  }
  Operand_Record* r = Next_Operand(c, t, text, length);
  if (r) Stored(c, Parse_Operand(text, length, r, t.unknown_operand));
}

void Condition_Bracket(Condition& c, const Texts& t, const char* text, uint32_t length) {
  Operand_Record* r = Next_Operand(c, t, text, length);
  if (r) Stored(c, Parse_Operand_Mem(text, length, r, t.unknown_operand));
}

void Condition_String(Condition& c, const Texts& t, const char* text, uint32_t length) {
  Operand_Record* r = Next_Operand(c, t, text, length);
  if (!r) return;
  // An oversized string is reported but still counted as an operand without failing, so reading
  // continues and the comparison is not flagged again as missing.
  if (length > 6) {
    // A comparison takes at most a 32-bit immediate.
    Error_Text("Mini string is too big: ", text, length);
    c.operands += 1;
    return;
  }
  Stored(c, Mini_String(text, length, r));
}

// ---- Blocks ----------------------------------------------------------------------------

enum If_Phase : uint32_t { Phase_None = 0, Phase_Condition = 1, Phase_Body = 2, Phase_Else = 3 };

// Phase goes from Condition (a .IF/.ELSEIF line being read) to Body at the line end, and to Else
// at .ELSE. Skip is the 6-byte jump taken when the last comparison fails, else_jump is the 5-byte
// JMP that ends the last body before .ELSE, and file is the include depth the block was opened at.
struct If_Block {
  uint32_t phase = Phase_None;
  Condition cond;
  uint32_t code = 0;  // of the skip jump
  uint32_t is_signed = 0;
  Slot skip{};
  Slot else_jump{};
  std::vector<Slot> exits;  // the JMP of every .elseif
  int32_t file = 0;
};

// Head is the position at the opening directive. Body, used only by .WHILE, is the position after
// the line's final jump, where the jump-if-true entries go.
struct Loop {
  Condition cond;
  Slot head{};
  Slot body{};
  int32_t file = 0;
};

struct Flow_State {
  std::vector<If_Block> ifs;
  std::vector<Loop> whiles;
  std::vector<Loop> repeats;
};
// The three stacks are separate, so .ENDW closes the innermost .WHILE no matter which .IF blocks
// were opened after it.
Flow_State State;

If_Block* Current_If() { return State.ifs.empty() ? nullptr : &State.ifs.back(); }

// Switching the parser mode routes the following words of the line to this file's handlers through
// the mode tables below.
void Condition_Start(Condition& c, uint32_t mode) {
  c.Clear();
  Params_Reset();
  Parser.Parser_Mode = mode;
}

// Writes the jumps that leave when the condition fails: the skip jump and
// every open jump-if-false, to the current position.
void Resolve_False(If_Block& b) {
  // Jump-if-true entries were already written at the line end, so only the false exits remain.
  // Clearing the list keeps them from being written again by a later .ELSEIF or .ENDIF.
  uint64_t here = Sections.Location_Counter;
  Write_Slot(b.skip, [&] { Emit_Jcc_False(here, b.code, b.is_signed); });
  for (const Pending& p : b.cond.pending)
    if (p.active && p.type == Jump_If_False) Write_Pending(p, here);
  b.cond.pending.clear();
}

// ---- Mode handlers -------------------------------------------------------------------------

void If_Statement(const char* text, uint32_t length) {
  // Words that arrive with no open block of their kind are ignored.
  if (If_Block* b = Current_If()) Condition_Word(b->cond, If_Texts, text, length);
}
void If_Bracket(const char* text, uint32_t length) {
  if (If_Block* b = Current_If()) Condition_Bracket(b->cond, If_Texts, text, length);
}
void If_String(const char* text, uint32_t length) {
  if (If_Block* b = Current_If()) Condition_String(b->cond, If_Texts, text, length);
}

void While_Statement(const char* text, uint32_t length) {
  if (!State.whiles.empty()) Condition_Word(State.whiles.back().cond, While_Texts, text, length);
}
void While_Bracket(const char* text, uint32_t length) {
  if (!State.whiles.empty()) Condition_Bracket(State.whiles.back().cond, While_Texts, text, length);
}
void While_String(const char* text, uint32_t length) {
  if (!State.whiles.empty()) Condition_String(State.whiles.back().cond, While_Texts, text, length);
}

void Until_Statement(const char* text, uint32_t length) {
  if (!State.repeats.empty()) Condition_Word(State.repeats.back().cond, Until_Texts, text, length);
}
void Until_Bracket(const char* text, uint32_t length) {
  if (!State.repeats.empty()) Condition_Bracket(State.repeats.back().cond, Until_Texts, text, length);
}
void Until_String(const char* text, uint32_t length) {
  if (!State.repeats.empty()) Condition_String(State.repeats.back().cond, Until_Texts, text, length);
}

void Report_Open(bool all) {
  // With `all`, every open block is dropped. Otherwise only blocks opened at the current include
  // depth or deeper are dropped, so blocks of an including file stay open. Each kind is reported
  // once, however many of its blocks are popped.
  int32_t file = Diag.Include_Depth;
  // After a fatal error the blocks are closed in silence: the pass ended early.
  const bool quiet = Diag.Stop_Flag != 0;
  auto opened_here = [&](int32_t f) { return all || f >= file; };
  if (!State.ifs.empty() && opened_here(State.ifs.back().file)) {
    while (!State.ifs.empty() && opened_here(State.ifs.back().file)) State.ifs.pop_back();
    if (!quiet) {
      Diag.Stop_Flag += 1;
      Error_Msg(".IF not closed, above this line. ");
    }
  }
  if (!State.whiles.empty() && opened_here(State.whiles.back().file)) {
    while (!State.whiles.empty() && opened_here(State.whiles.back().file)) State.whiles.pop_back();
    if (!quiet) {
      Diag.Stop_Flag += 1;
      Error_Msg(".WHILE not closed, above this line. ");
    }
  }
  if (!State.repeats.empty() && opened_here(State.repeats.back().file)) {
    while (!State.repeats.empty() && opened_here(State.repeats.back().file)) State.repeats.pop_back();
    if (!quiet) {
      Diag.Stop_Flag += 1;
      Error_Msg(".REPEAT not closed, above this line. ");
    }
  }
}

}  // namespace

// ---- Jumps by condition ----------------------------------------------------------------------

void Emit_Jcc_True(uint64_t target, uint32_t code, uint32_t is_signed) {
  // Codes 3, 4, 9 and 10 choose between the signed and unsigned jump. The other codes are flag
  // tests that ignore is_signed.
  switch (code) {
    case 1: Emit_Je(target); break;
    case 2: Emit_Jne(target); break;
    case 3: is_signed ? Emit_Jl(target) : Emit_Jb(target); break;
    case 4: is_signed ? Emit_Jge(target) : Emit_Jae(target); break;
    case 9: is_signed ? Emit_Jle(target) : Emit_Jbe(target); break;
    case 10: is_signed ? Emit_Jg(target) : Emit_Ja(target); break;
    case 7: Emit_Js(target); break;
    case 8: Emit_Jns(target); break;
    case 5: Emit_Jo(target); break;
    case 6: Emit_Jno(target); break;
    case 11: Emit_Jp(target); break;
    case 12: Emit_Jnp(target); break;
    default: Error_Msg(".IF / .WHILE / .UNTIL unknown condition "); break;
  }
}

void Emit_Jcc_False(uint64_t target, uint32_t code, uint32_t is_signed) {
  // Codes are paired 1↔2, 3↔4, …, 11↔12. For example, code 3 (below) fails by JAE. Code 0 and
  // codes 13 and above keep no valid opposite and reach the error in Emit_Jcc_True.
  static constexpr uint32_t Opposite[13] = {0, 2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11};
  Emit_Jcc_True(target, code < 13 ? Opposite[code] : code, is_signed);
}

// ---- .if ---------------------------------------------------------------------------------------

bool If_Line_End_Pending() {
  // True while the line of a .IF or .ELSEIF is still delivering its condition.
  const If_Block* b = State.ifs.empty() ? nullptr : &State.ifs.back();
  return b && b->phase == Phase_Condition;
}

void If_Line_End() {
  If_Block* b = Current_If();
  if (!b) return;
  // Example `.if a || b`: a's jump-if-true goes to the body start, and b's CMP is followed by the
  // skip jump, which jumps when b fails. Jump-if-false entries stay open for Resolve_False.
  Compare_Last(b->cond, If_Texts.cmp_failed_end);
  b->code = b->cond.code;
  b->is_signed = b->cond.is_signed;
  b->skip = Reserve(6);
  uint64_t body = Sections.Location_Counter;
  for (Pending& p : b->cond.pending) {
    if (p.active && p.type == Jump_If_True) {
      Write_Pending(p, body);
      p.active = false;
    }
  }
  b->phase = Phase_Body;
}

void Dir_If(const Keyword_Entry*) {
  if (State.ifs.size() >= If_Nesting_Limit) {
    Error_Msg(".IF nesting limit reached. ");
    Diag.Stop_Flag += 1;
    // The rest of the statement is skipped, so its condition words are not read into another
    // block.
    Not_Implemented_Skip_Statement();
    return;
  }
  State.ifs.emplace_back();
  If_Block& b = State.ifs.back();
  b.phase = Phase_Condition;
  b.file = Diag.Include_Depth;
  Condition_Start(b.cond, Mode_If_Condition);
}

void Dir_Elseif(const Keyword_Entry*) {
  If_Block* b = Current_If();
  if (!b || b->phase != Phase_Body) {
    Error_Msg(".ELSEIF without .IF ?");
    Diag.Stop_Flag += 1;
    Not_Implemented_Skip_Statement();
    return;
  }
  // The JMP to .ENDIF is reserved before Resolve_False. That way the false exits of the previous
  // condition land after it, at the new condition; in the other order they would hit the JMP and
  // leave the block.
  b->exits.push_back(Reserve(5));
  Resolve_False(*b);
  b->phase = Phase_Condition;
  Condition_Start(b->cond, Mode_If_Condition);
}

void Dir_Else(const Keyword_Entry*) {
  If_Block* b = Current_If();
  // Phase Else makes a second .ELSE or a later .ELSEIF fail this check.
  if (!b || b->phase != Phase_Body) {
    Error_Msg(".ELSE without .IF ?");
    Diag.Stop_Flag += 1;
    return;
  }
  // Same order as .ELSEIF: the body's JMP comes first, then the false exits land on the else body.
  b->else_jump = Reserve(5);
  Resolve_False(*b);
  b->phase = Phase_Else;
  Parser.Parser_Mode = 0;
}

void Dir_Endif(const Keyword_Entry*) {
  If_Block* b = Current_If();
  // A block still in its Condition phase never reached its line end, so it cannot be closed.
  if (!b || b->phase == Phase_Condition) {
    Error_Msg(".ENDIF without .IF ? ");
    Diag.Stop_Flag += 1;
    return;
  }
  uint64_t here = Sections.Location_Counter;
  // In the Else phase, the false exits were already resolved at .ELSE, and only the JMP before the
  // else body remains to be written.
  if (b->phase == Phase_Else) Write_Slot(b->else_jump, [&] { Encode_Jmp_Label(here); });
  else Resolve_False(*b);
  for (const Slot& exit : b->exits) Write_Slot(exit, [&] { Encode_Jmp_Label(here); });
  State.ifs.pop_back();
  Parser.Parser_Mode = 0;
}

// ---- .while ------------------------------------------------------------------------------------

void Dir_While(const Keyword_Entry*) {
  if (State.whiles.size() >= Loop_Nesting_Limit) {
    Error_Msg(".WHILE, too many nesting levels ");
    Diag.Stop_Flag += 1;
    Not_Implemented_Skip_Statement();
    return;
  }
  State.whiles.emplace_back();
  Loop& l = State.whiles.back();
  // The head is taken before any CMP is written, so the jump at .ENDW re-evaluates the whole
  // condition.
  l.head = Here();
  l.file = Diag.Include_Depth;
  Condition_Start(l.cond, Mode_While);
}

namespace {
// The .WHILE line ends: its condition is whole, the body starts.
Line_End While_Line_End(const char*) {
  if (State.whiles.empty()) return Line_End::Ends;
  Loop& l = State.whiles.back();
  Condition& c = l.cond;
  // Unlike .IF, the last comparison's exit joins the pending list as a jump-if-false rather than a
  // separate slot. At the limit, no final jump is reserved at all.
  Compare_Last(c, While_Texts.cmp_failed_end);
  if (Limit_Reached(c, While_Texts)) return Line_End::Ends;
  c.pending.push_back({Jump_If_False, c.code, c.is_signed, c.group, true, Reserve(6)});
  l.body = Here();
  return Line_End::Ends;
}
}  // namespace

void Dir_Endw(const Keyword_Entry*) {
  // This error does not raise Stop_Flag.
  if (State.whiles.empty()) {
    Error_Msg(".ENDW, without .WHILE? ");
    return;
  }
  Loop& l = State.whiles.back();
  // Exit is the position after the backward JMP. Jump-if-false entries go there, and surviving
  // jump-if-true entries go to the body.
  if (Same_Section(l.head)) Encode_Jmp_Label(l.head.address);
  uint64_t exit = Sections.Location_Counter;
  for (Pending& p : l.cond.pending) {
    if (!p.active) continue;
    Write_Pending(p, p.type == Jump_If_False ? exit : l.body.address);
  }
  State.whiles.pop_back();
  Params_Reset();
  Parser.Parser_Mode = 0;
}

// ---- .repeat -----------------------------------------------------------------------------------

void Dir_Repeat(const Keyword_Entry*) {
  if (State.repeats.size() >= Loop_Nesting_Limit) {
    Error_Msg(".REPEAT, too many nesting levels ");
    Diag.Stop_Flag += 1;
    return;
  }
  State.repeats.emplace_back();
  Loop& l = State.repeats.back();
  // No condition is read yet, and mode 0 lets the loop body be read as ordinary statements.
  l.head = Here();
  l.file = Diag.Include_Depth;
  Params_Reset();
  Parser.Parser_Mode = 0;
}

void Dir_Until(const Keyword_Entry*) {
  if (State.repeats.empty()) {
    Error_Msg(".UNTIL without .REPEAT ? ");
    Not_Implemented_Skip_Statement();
    return;
  }
  // The loop is closed by Until_Line_End once the condition's line ends.
  Condition_Start(State.repeats.back().cond, Mode_Until);
}

namespace {
// The .UNTIL line ends: the loop closes with its condition.
Line_End Until_Line_End(const char*) {
  if (State.repeats.empty()) return Line_End::Ends;
  Loop& l = State.repeats.back();
  Condition& c = l.cond;
  Compare_Last(c, Until_Texts.cmp_failed_end);
  // The head is known, so the final jump is emitted directly: when the last comparison fails, it
  // goes back to the head. Example `.until a || b`: a's jump-if-true leaves the loop, and b
  // failing repeats it. Across sections nothing is emitted, but the loop is still popped.
  if (Same_Section(l.head)) {
    Emit_Jcc_False(l.head.address, c.code, c.is_signed);
    uint64_t exit = Sections.Location_Counter;
    for (const Pending& p : c.pending)
      if (p.active) Write_Pending(p, p.type == Jump_If_False ? l.head.address : exit);
  }
  State.repeats.pop_back();
  return Line_End::Ends;
}
}  // namespace

// ---- Checks ------------------------------------------------------------------------------------

void Flow_File_End_Checks() { Report_Open(false); }
// At `proc`/`endp`, every open block is reported, whichever file opened it.
void Flow_Proc_Checks() { Report_Open(true); }

// Blocks left by an earlier pass are dropped without a report.
void Flow_Reset_Pass() {
  State.ifs.clear();
  State.whiles.clear();
  State.repeats.clear();
}

namespace {
// Each table maps a parser mode to its handler. The counts passed in Flow_Mode_Table must match
// their lengths.
const Mode_Handler Words[] = {
    {Mode_If_Condition, If_Statement},
    {Mode_While, While_Statement},
    {Mode_Until, Until_Statement},
};
const Mode_Handler Brackets[] = {
    {Mode_If_Condition, If_Bracket},
    {Mode_While, While_Bracket},
    {Mode_Until, Until_Bracket},
};
const Mode_Handler Strings[] = {
    {Mode_If_Condition, If_String},
    {Mode_While, While_String},
    {Mode_Until, Until_String},
};
// A condition ends with its line; `<` is a comparison there.
const Mode_Traits Traits[] = {
    {Mode_If_Condition, Scan_Angle_Plain, Line_End::Ends},
    {Mode_While, Scan_Angle_Plain, Line_End::Family, While_Line_End},
    {Mode_Until, Scan_Angle_Plain, Line_End::Family, Until_Line_End},
};
}  // namespace

// The three handler counts are written out as 3, while the traits count is taken from the array's
// size. The .IF trait has no line-end handler here; its condition is closed through If_Line_End.
extern const Mode_Table Flow_Mode_Table = {
    "run-time blocks", Words, 3, Brackets, 3, Strings, 3, Traits, sizeof Traits / sizeof Traits[0]};
