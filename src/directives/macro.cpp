// Macros, REPT and FOR. The three capture their body raw, as offsets into the
// buffer being scanned, up to the matching `endm`; an expansion is built in a
// growable, capped text and parsed again in place of the statement.
#include "directives/macro.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "base/diag.h"
#include "base/options.h"
#include "base/scratch.h"
#include "base/text.h"
#include "lang/dispatch.h"
#include "lang/expr.h"
#include "lang/keywords.h"
#include "lang/operands.h"
#include "lang/scanner.h"
#include "model/macro.h"
#include "model/symbols.h"

namespace {

// Names longer than this are reported, and the macro's body is still captured to its `endm` and
// dropped, so its lines are not assembled as statements.
constexpr uint32_t Macro_Name_Limit = 127;
// Applies to the part of a MARG token before its colon.
constexpr uint32_t Marg_Name_Limit = 63;
constexpr uint32_t Marg_Limit = 53;
// Macro_Call_Arg refuses a token once args.size() + 1 reaches this, so a call keeps at most 63
// arguments.
constexpr uint32_t Macro_Arg_Limit = 64;
// Items beyond this many are reported and left out of the FOR list.
constexpr uint32_t For_Item_Limit = 64;
// Counts the expansions open on M.stack at once, not the parse depth, which Expansion_Allowed
// checks separately.
constexpr uint32_t Macro_Depth_Limit = 128;
// A longer word is still replaced when it equals the cursor as a whole, but never through its `&`
// form.
constexpr uint32_t For_Word_Limit = 4096;

// None means no body is being captured; each body handler checks for its own kind and drops its
// mode otherwise.
enum class Capture_Kind { None, Macro, Rept, For };

// Only one capture is open at a time: nested `macro`, `rept` and `for` words inside a body only
// raise `nest`, so their `endm` closes them rather than the outer body.
struct Capture {
  Capture_Kind kind = Capture_Kind::None;
  uint32_t nest = 0;
  uint32_t serial = 0;      // the buffer the body began in
  // Capture_Buffer_End closes the capture once the parse depth falls to one below this value, that
  // is, once the buffer the body began in has been parsed to its end.
  uint32_t parse_depth = 0;
  uint32_t start = 0;       // offset of the body in that buffer
  uint32_t words = 0;       // body words seen (marg must come first)
  int32_t macro = -1;       // -1: a body that is read and dropped
};

// One frame per running expansion. An operand call must reach EXITM exactly once; `line` counts
// body lines for error messages.
struct Call_Frame {
  int32_t macro;
  uint32_t line;
  bool operand;
  bool exitm_done;
  uint32_t params_depth;  // context depth after the caller's push
};

// All macro, REPT and FOR statement state is shared here. call_index -1 means no call is pending,
// and `serial` goes up by one per expansion to make `@` labels unique.
struct Macro_State {
  Capture cap;
  int32_t call_index = -1;
  bool call_operand = false;
  uint32_t call_params_depth = 0;
  std::vector<std::string> args;
  bool arg_open = false;  // a comma (or the call's start) waits for its argument
  std::vector<Call_Frame> stack;
  uint32_t serial = 0;
  uint32_t rept_count = 0;
  std::string cursor;
  bool reverse = false;
  std::vector<std::string> items;
};
Macro_State M;

bool Equal_Lower(const char* text, uint32_t length, const char* word) {
  return Str_Equal_Lower(text, length, word, Str_Len(word));
}

// ---- Capture -------------------------------------------------------------------

void Capture_Start(Capture_Kind kind, const char* position, int32_t macro) {
  // The body starts at `position`, the end of the header token, taken as an offset in the current
  // buffer. Resetting the whole Capture also clears `nest` and `words`.
  Scan_Buffer b = Scanner_Current_Buffer();
  Capture& c = M.cap;
  c = Capture{};
  c.kind = kind;
  c.serial = b.serial;
  c.parse_depth = Parser.Parse_Depth;
  c.macro = macro;
  // The difference is taken unsigned, so a position before the buffer wraps to a large value and
  // the clamp below turns it into the buffer's end.
  uint64_t at = b.text ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(position) - reinterpret_cast<uintptr_t>(b.text)) : 0;
  c.start = at <= b.length ? static_cast<uint32_t>(at) : b.length;
}

// For messages: the keyword for REPT and FOR, the macro's own name when it has a table entry, and
// "macro" for a body that is dropped.
const char* Capture_Name() {
  switch (M.cap.kind) {
    case Capture_Kind::Rept: return "rept";
    case Capture_Kind::For: return "for";
    default: return M.cap.macro >= 0 ? Macros.table[M.cap.macro].name.c_str() : "macro";
  }
}

// Offset of `text` in the current buffer when the capture began there.
bool Capture_Offset(const char* text, uint32_t* offset) {
  Scan_Buffer b = Scanner_Current_Buffer();
  // A body never spans buffers: an `endm` read from another buffer, such as an expansion, gives no
  // offset here.
  if (!b.text || b.serial != M.cap.serial) return false;
  uintptr_t p = reinterpret_cast<uintptr_t>(text), base = reinterpret_cast<uintptr_t>(b.text);
  // The end of the buffer itself (p - base == length) still counts as inside.
  if (p < base || p - base > b.length) return false;
  *offset = static_cast<uint32_t>(p - base);
  return true;
}

// One body word: 1 when it was the closing `endm` (the body is in *body).
int Capture_Word(const char* text, uint32_t length, std::string* body) {
  // Returns 0 for an ordinary word and -1 when the closing `endm` can not be placed in the
  // capture's buffer. Example: in a body `rept 2 ... endm endm`, the first `endm` takes nest from
  // 1 to 0 and the second closes the capture.
  Capture& c = M.cap;
  c.words += 1;
  if (Equal_Lower(text, length, "macro") || Equal_Lower(text, length, "rept") || Equal_Lower(text, length, "for")) {
    c.nest += 1;
    return 0;
  }
  if (!Equal_Lower(text, length, "endm")) return 0;
  if (c.nest > 0) {
    c.nest -= 1;
    return 0;
  }
  // The mode is cleared before the checks below, since the capture ends whether or not its body
  // can be taken.
  Parser.Parser_Mode = 0;
  uint32_t end = 0;
  if (!Capture_Offset(text, &end) || end < c.start) {
    Error_Text("ENDM is missing for: ", Capture_Name(), Str_Len(Capture_Name()));
    c.kind = Capture_Kind::None;
    return -1;
  }
  Scan_Buffer b = Scanner_Current_Buffer();
  // The body runs from the start up to, but not including, the `endm` word.
  body->assign(b.text + c.start, end - c.start);
  c.kind = Capture_Kind::None;
  return 1;
}

// A body still open when the buffer it began in has ended.
void Capture_Buffer_End() {
  Capture& c = M.cap;
  // Only a capture opened in the buffer that has just been parsed is closed; once the stop flag is
  // set, the message is left out.
  if (c.kind == Capture_Kind::None || c.parse_depth != Parser.Parse_Depth + 1) return;
  if (!Diag.Stop_Flag) Error_Text("ENDM is missing for: ", Capture_Name(), Str_Len(Capture_Name()));
  c.kind = Capture_Kind::None;
  Parser.Parser_Mode = 0;
}

// ---- Expansion ------------------------------------------------------------------

// Charges the expansion; every allowed one is parsed by Parse_Expansion.
bool Expansion_Allowed(uint64_t size, const char* name, uint32_t length) {
  // The check is made before Expansion_Enter charges the size, so a refusal here charges nothing.
  // Every true result must be followed by Parse_Expansion, whose Expansion_Leave balances the
  // charge.
  if (Parser.Parse_Depth + 1 >= Parse_Depth_Limit) {
    Error_Msg("Parse deepth level overflow.");
    Diag.Stop_Flag += 1;
    return false;
  }
  return Expansion_Enter(size, name, length);
}

// The end is inclusive, so a pointer just past the text still counts as inside it.
bool Inside(const char* p, const std::string& text) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(text.data());
  return a >= base && a - base <= text.size();
}

// A pending name that points into the expansion text would dangle once that text is freed. It is
// copied to the scratch arena with a NUL, or dropped when the arena has no room.
void Keep_Pending_Name(Params_Context& p, const std::string& text) {
  if (!p.pending_length || !Inside(p.pending_name, text)) return;
  char* copy = Scratch_Alloc(p.pending_length + 1);
  if (copy) {
    for (uint32_t i = 0; i < p.pending_length; ++i) copy[i] = p.pending_name[i];
    copy[p.pending_length] = 0;
    p.pending_name = copy;
  } else {
    p.pending_length = 0;
    p.pending_name = nullptr;
  }
}

// Parses an expansion; whatever of it the statement still holds is moved to
// the scratch arena before the text goes away.
void Parse_Expansion(const std::string& text, uint32_t flags) {
  // Order matters: the charge is released first, then a body opened in the expansion and never
  // closed is reported, then the pending name in Params and in every pushed context is rescued
  // while the text still exists.
  Parse_Buffer(text.data(), static_cast<uint32_t>(text.size()), flags);
  Expansion_Leave();
  Capture_Buffer_End();
  Keep_Pending_Name(Params, text);
  for (uint32_t i = 0; i < Operands.Params_Depth; ++i) Keep_Pending_Name(Operands.Params_Stack[i], text);
}

// Brackets and commas split words, so a parameter inside `[arg+4]` or between commas is still
// found. The separators themselves are copied as they stand.
bool Is_Macro_Separator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '[' || c == ']';
}

// Copies the macro body word by word with parameters replaced. `cap` is the room Expansion_Room
// gave; once too_big is set, every later Put does nothing.
struct Macro_Copier {
  const Macro_Record& m;
  const std::vector<std::string>& args;
  uint64_t cap;  // the room the budget leaves
  std::string out;
  bool too_big = false;

  void Put(const char* text, size_t n) {
    if (too_big) return;
    if (n > cap - out.size()) {  // out never passes cap: no sum to wrap
      too_big = true;
      return;
    }
    out.append(text, n);
  }
  void Put(const std::string& s) { Put(s.data(), s.size()); }

  // Replaces each `&name` with that parameter's argument, or with nothing when the call gave none.
  // The match is case-sensitive and takes the first parameter in declared order: with params `a`
  // and `ab`, the word `x&ab` becomes `x`, then the first argument, then `b`.
  std::string Subst_Amp(const std::string& w) {
    std::string r;
    bool matched = false;
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i] != '&') {
        r += w[i];
        continue;
      }
      bool hit = false;
      for (size_t k = 0; k < m.params.size(); ++k) {
        const std::string& name = m.params[k].name;
        if (!name.empty() && w.compare(i + 1, name.size(), name) == 0) {
          if (k < args.size()) r += args[k];
          i += name.size();
          hit = matched = true;
          break;
        }
      }
      if (!hit) r += '&';
      // Work stops early; the oversized result then trips too_big in Put.
      if (r.size() > cap) break;
    }
    // When nothing matched, the word is returned unchanged so Word_Out can still test it as a
    // whole.
    return matched ? r : w;
  }

  void Word_Out(const std::string& w) {
    // An `@` word gets `_` and the 8 hex digits of M.serial appended before any trailing colon.
    // Example: serial 3 turns `@loop:` into `@loop_00000003:`, so each expansion has its own
    // labels.
    if (w[0] == '@') {
      bool colon = w.size() > 1 && w.back() == ':';
      Put(w.data(), w.size() - (colon ? 1 : 0));
      char hex[12];
      hex[0] = '_';
      Str_Hex32(M.serial, hex + 1);
      Put(hex, 9);
      if (colon) Put(":", 1);
      return;
    }
    // A call with no arguments leaves whole-word parameter names in the body as written.
    if (!args.empty() && !m.params.empty()) {
      for (size_t k = 0; k < m.params.size(); ++k) {
        const Macro_Param& p = m.params[k];
        // Whole-word matches ignore case. A parameter with no argument of its own is removed; a
        // vararg parameter takes its own argument and all later ones, joined by commas.
        if (!Str_Equal_NoCase(w.data(), static_cast<uint32_t>(w.size()), p.name.data(),
                              static_cast<uint32_t>(p.name.size())))
          continue;
        if (k < args.size()) {
          Put(args[k]);
          if (p.flags & Param_Vararg)
            for (size_t j = k + 1; j < args.size(); ++j) {
              Put(",", 1);
              Put(args[j]);
            }
        }
        return;
      }
    }
    Put(w);
  }

  // Only words that hold an `&` go through Subst_Amp.
  void Flush(const std::string& w, bool marked) {
    if (w.empty()) return;
    Word_Out(marked ? Subst_Amp(w) : w);
  }

  void Copy() {
    const std::string& body = m.body;
    std::string word;
    bool marked = false;
    for (char c : body) {
      if (too_big) return;
      if (Is_Macro_Separator(c)) {
        Flush(word, marked);
        word.clear();
        marked = false;
        Put(&c, 1);
      } else {
        if (c == '&') marked = true;
        word += c;
      }
    }
    // The body's last word has no separator after it and is flushed here.
    Flush(word, marked);
  }
};

// Unwinds the Params contexts pushed by Start_Call for an operand call that is refused, back to
// the caller's. It never pops below depth 0.
void Drop_Operand_Call() {
  while (Operands.Params_Depth >= M.call_params_depth && Operands.Params_Depth > 0) Params_Pop();
}

// ---- FOR body copy ---------------------------------------------------------------------

bool Is_For_Separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

// The cursor is replaced either as a whole word (case-sensitive) or after the word's first `&`.
// Example: with cursor `r` and item `eax`, the word `x&r1` becomes `xeax1`.
void For_Word_Out(std::string& out, const std::string& w, const std::string& item) {
  const std::string& cursor = M.cursor;
  size_t amp = w.find('&');
  if (amp != std::string::npos && w.size() <= For_Word_Limit && w.compare(amp + 1, cursor.size(), cursor) == 0) {
    out.append(w, 0, amp);
    out += item;
    out.append(w, amp + 1 + cursor.size(), std::string::npos);
    return;
  }
  out += w == cursor ? item : w;
}

// Appends one copy of the body for one item. `out` also holds the copies of earlier items, so
// `cap` limits the whole expansion and is checked after every character.
bool For_Body_Copy(std::string& out, const std::string& body, const std::string& item, uint64_t cap) {
  std::string word;
  for (char c : body) {
    if (Is_For_Separator(c)) {
      if (!word.empty()) For_Word_Out(out, word, item);
      word.clear();
      out += c;
    } else {
      word += c;
    }
    if (out.size() > cap) return false;
  }
  if (!word.empty()) For_Word_Out(out, word, item);
  return out.size() <= cap;
}

// ---- Mode handlers ------------------------------------------------------------------------

void Macro_Statement(const char* text, uint32_t length) {
  // A refused name still opens a capture with macro -1, so the body is read and dropped.
  if (length > Macro_Name_Limit || Str_Has_Nul(text, length)) {
    Error_Text("MACRO, name too long: ", text, length);
    Capture_Start(Capture_Kind::Macro, text + length, -1);
    Parser.Parser_Mode = Mode_Macro_Body;
    return;
  }
  int32_t found = Macro_Find(text, length);
  int32_t index = -1;
  // Pass 1 creates the entry, and a name found there is a duplicate. Later passes reuse the entry
  // found by name; a name that pass 1 refused has no entry then.
  if (Pass.Pass_Number == 1) {
    // A macro named like an instruction, a directive or a register would be
    // called nowhere that word stands; one named like a label, equate, PROC or
    // structure would make that name mean two things.
    const bool named = found >= 0 || Macros.index.Find(text, length) >= 0 || Keyword_Find(text, length) == 0 ||
                       Modifier_Find(text, length) || Register_Named(text, length);
    if (named) Error_Text("MACRO, is already defined:", text, length);
    if (named || Name_Taken("MACRO, is already defined:", text, length,
                            Name_Label | Name_Equate | Name_Proc | Name_Text | Name_Local | Name_Struc)) {
      // reported
    } else if ((!Macros.index.Created() && Macro_Index_Create() != 0) ||
               Macros.index.Add(text, length, 0) < 0) {  // (the table notes the name)
      Error_Text("MACRO, can not create more: ", text, length);
      Diag.Stop_Flag += 1;
    } else {
      index = static_cast<int32_t>(Macros.table.size());
      Macros.table.emplace_back();
      Macros.table.back().name.assign(text, length);
    }
  } else if (found >= 0) {
    index = found;
  } else {
    // Still captured with index -1, so the body is skipped.
    Error_Text("MACRO, Unknown definition? ", text, length);
  }
  Capture_Start(Capture_Kind::Macro, text + length, index);
  Parser.Parser_Mode = Mode_Macro_Body;
}

void Macro_Body_Line(const char* text, uint32_t length) {
  Capture& c = M.cap;
  if (c.kind != Capture_Kind::Macro) {
    Parser.Parser_Mode = 0;
    return;
  }
  // `marg` is accepted only as the first word of the body, outside any nesting; the header mode's
  // line end then moves the body start past the MARG line.
  if (c.nest == 0 && c.words == 0 && Equal_Lower(text, length, "marg")) {
    c.words += 1;
    Parser.Parser_Mode = Mode_Macro_Header;
    return;
  }
  int32_t index = c.macro;
  std::string body;
  // Bodies with no entry are read to their `endm` and then dropped.
  if (Capture_Word(text, length, &body) != 1 || index < 0) return;
  Macro_Record& m = Macros.table[index];
  // Only the first capture is stored, so later passes keep the body from pass 1.
  if (!m.defined) {
    m.body = std::move(body);
    m.defined = true;
    // Each macro has two fetch_at entries: 2*index spans its body and 2*index+1 its parameter
    // records. The vector grows to fit.
    const size_t at = 2 * static_cast<size_t>(index);
    if (Macros.fetch_at.size() < at + 2) Macros.fetch_at.resize(at + 2);
    Macros.fetch_at[at] = {m.body.data(), m.body.size() + 1};
    Macros.fetch_at[at + 1] = {reinterpret_cast<const char*>(m.params.data()), m.params.size() * sizeof(Macro_Param) + 1};
  }
}

// Takes `name`, `name:req`, `name:vararg`, or a bare `:req`/`:vararg` that flags the parameter
// before it. Example: `count:req` gives colon 5, parameter `count` and flag `:req`. Only pass 1
// records anything.
void Marg_Param(const char* text, uint32_t length) {
  int32_t index = M.cap.macro;
  if (Pass.Pass_Number != 1 || index < 0) return;
  Macro_Record& m = Macros.table[index];
  uint32_t colon = 0;
  while (colon < length && text[colon] != ':') ++colon;
  if (colon > 0) {
    if (colon > Marg_Name_Limit || Str_Has_Nul(text, colon)) {
      Error_Text("MARG, name too long: ", text, colon);
      return;
    }
    if (m.params.size() >= Marg_Limit) {
      Error_Text("MARG, too many parameters: ", text, colon);
      return;
    }
    m.params.push_back({std::string(text, colon), 0});
  }
  // No flag follows the name, or a bare flag has no parameter to apply to.
  if (colon == length || m.params.empty()) return;
  const char* flag = text + colon;
  uint32_t n = length - colon;
  if (Equal_Lower(flag, n, ":req")) m.params.back().flags |= Param_Req;
  else if (Equal_Lower(flag, n, ":vararg")) m.params.back().flags |= Param_Vararg;
  else Error_Text("MACRO, Unknown definition? ", text, length);
}

void Macro_Call_Arg(const char* text, uint32_t length) {
  // Only the first token of a statement-level call is tested: `m equ 5` would give the macro's
  // name a second meaning, so it is reported, the call is cancelled and the statement is skipped.
  if (M.args.empty() && M.arg_open && !M.call_operand) {
    // `m equ 5` with a macro m would call it: the name is a macro's already.
    const bool text_equ = Equal_Lower(text, length, "tequ");
    if (text_equ || Equal_Lower(text, length, "equ") || (length == 1 && text[0] == '=')) {
      const std::string& name = Macros.table[static_cast<uint32_t>(M.call_index)].name;
      Error_Text(text_equ ? "TEXT EQU, double defined?  " : "EQU, double defined?  ", name.data(),
                 static_cast<uint32_t>(name.size()));
      M.call_index = -1;
      Not_Implemented_Skip_Statement();
      return;
    }
  }
  M.arg_open = false;
  if (M.args.size() + 1 >= Macro_Arg_Limit) {
    Error_Text("MACRO, arg token count limit: ", text, length);
    return;
  }
  M.args.emplace_back(text, length);
}

// An unknown count repeats twice; from pass 2 on it is also reported. A value below 0 or above
// 0x7FFFFFFF is reported and repeats 0 times: for example, -1 gives count 0.
void Rept_Count(const char* text, uint32_t length) {
  Eval_Result r = Eval_Value(text, length);
  uint32_t count = 2;
  if (r.status == 0) {
    int64_t v = static_cast<int64_t>(r.value);
    if (v < 0 || v > 0x7FFFFFFF) {
      Error_Text("REPT, repeat count out of range: ", text, length);
      count = 0;
    } else {
      count = static_cast<uint32_t>(v);
    }
  } else if (Pass.Pass_Number > 1) {
    Error_Text("REPT, unknown repeat count: ", text, length);
  }
  M.rept_count = count;
  Capture_Start(Capture_Kind::Rept, text + length, -1);
  Parser.Parser_Mode = Mode_Rept_Body;
}

// The full size, body length times count, is charged before the text is built. Example: a 10-byte
// body with count 3 charges 30 and parses the body three times in a row.
void Rept_Body_Line(const char* text, uint32_t length) {
  if (M.cap.kind != Capture_Kind::Rept) {
    Parser.Parser_Mode = 0;
    return;
  }
  std::string body;
  if (Capture_Word(text, length, &body) != 1) return;
  uint32_t count = M.rept_count;
  // A zero count or an empty body parses nothing and charges nothing.
  if (count == 0 || body.empty()) return;
  if (!Expansion_Allowed(static_cast<uint64_t>(body.size()) * count, "rept", 4)) return;
  std::string out;
  out.reserve(body.size() * count);
  for (uint32_t i = 0; i < count; ++i) out += body;
  Parse_Expansion(out, Parse_Not_File);
}

// A bracket token in a REPT body can not be `endm`, so it is passed over.
void Ignore_Token(const char*, uint32_t) {}

// The first word names the cursor and `in:` moves on to the items; a second name before `in:` is
// reported and stops the run.
void For_Cursor(const char* text, uint32_t length) {
  if (Equal_Lower(text, length, "in:")) {
    Parser.Parser_Mode = Mode_For_Item;
    return;
  }
  if (M.cursor.empty()) {
    M.cursor.assign(text, length);
    return;
  }
  Error_Text("FOR, too many arguments (expecting IN:) : ", text, length);
  Diag.Stop_Flag |= 1;
  Parser.Parser_Mode = 0;
}

// Items and `do` are refused until a cursor is named; the run is stopped.
bool For_Has_Cursor(const char* text, uint32_t length) {
  if (!M.cursor.empty()) return true;
  Error_Text("FOR ... IN:, cursor item not defined ", text, length);
  Diag.Stop_Flag |= 1;
  Parser.Parser_Mode = 0;
  return false;
}

void For_Add_Item(const char* text, uint32_t length) {
  if (!For_Has_Cursor(text, length)) return;
  if (M.items.size() >= For_Item_Limit) {
    Error_Text("FOR, too many items: ", text, length);
    return;
  }
  M.items.emplace_back(text, length);
}

// `do` opens the body capture and `rev` reverses the order. Brackets and strings go straight to
// For_Add_Item, so only they can carry the text `do` or `rev` as an item.
void For_Item(const char* text, uint32_t length) {
  if (!For_Has_Cursor(text, length)) return;
  if (Equal_Lower(text, length, "do")) {
    Capture_Start(Capture_Kind::For, text + length, -1);
    Parser.Parser_Mode = Mode_For_Body;
    return;
  }
  if (Equal_Lower(text, length, "rev")) {
    M.reverse = true;
    return;
  }
  For_Add_Item(text, length);
}

void For_Body_Line(const char* text, uint32_t length) {
  if (M.cap.kind != Capture_Kind::For) {
    Parser.Parser_Mode = 0;
    return;
  }
  std::string body;
  // With no items, the body is read to its `endm` and dropped.
  if (Capture_Word(text, length, &body) != 1 || M.items.empty()) return;
  // The state belongs to this statement: a FOR in the expansion starts anew.
  std::vector<std::string> items = std::move(M.items);
  // The moved-from vector is cleared, so it is certainly empty.
  M.items.clear();
  bool reverse = M.reverse;
  std::string out;
  bool fits = true;
  const uint64_t cap = Expansion_Room();
  // Example: items a, b, c with `rev` give copies for c, b, a. The text is built against
  // Expansion_Room first and charged at its exact size only when it fits.
  for (size_t i = 0; i < items.size() && fits; ++i)
    fits = For_Body_Copy(out, body, items[reverse ? items.size() - 1 - i : i], cap);
  if (!fits) {
    Expansion_Refused("for", 3);
    return;
  }
  if (!Expansion_Allowed(out.size(), "for", 3)) return;
  Parse_Expansion(out, Parse_Not_File);
}

// Valid only in an operand call's expansion, and only once. The caller's Params context and mode
// are restored, and the token then goes to the ordinary handler, so the caller's statement reads
// it in place of the call.
void Exitm_Token(const char* text, uint32_t length, void (*dispatch)(const char*, uint32_t)) {
  if (M.stack.empty() || !M.stack.back().operand || M.stack.back().exitm_done) {
    Error_Text("EXITM, macro not used as an operand: ", text, length);
    Parser.Parser_Mode = 0;
    return;
  }
  Call_Frame& f = M.stack.back();
  f.exitm_done = true;
  while (Operands.Params_Depth >= f.params_depth && Operands.Params_Depth > 0) Params_Pop();
  Parser.Parser_Mode = Params.saved_mode;
  dispatch(text, length);
}

void Exitm_Word(const char* text, uint32_t length) { Exitm_Token(text, length, Token_Word); }
void Exitm_String(const char* text, uint32_t length) { Exitm_Token(text, length, Token_String); }
void Exitm_Bracket(const char* text, uint32_t length) { Exitm_Token(text, length, Token_Bracket); }

// Each parser mode maps to its handler for word tokens; the tables below do the same for bracket
// and string tokens.
const Mode_Handler Words[] = {
    {Mode_Macro_Name, Macro_Statement}, {Mode_Macro_Body, Macro_Body_Line}, {Mode_Macro_Header, Marg_Param},
    {Mode_Rept_Count, Rept_Count},      {Mode_Rept_Body, Rept_Body_Line},   {Mode_For_Cursor, For_Cursor},
    {Mode_For_Item, For_Item},          {Mode_For_Body, For_Body_Line},     {Mode_Macro_Call_Arg, Macro_Call_Arg},
    {Mode_Exitm, Exitm_Word},
};
const Mode_Handler Brackets[] = {
    {Mode_Rept_Body, Ignore_Token}, {Mode_For_Item, For_Add_Item}, {Mode_Macro_Call_Arg, Macro_Call_Arg},
    {Mode_Exitm, Exitm_Bracket},
};
const Mode_Handler Strings[] = {
    {Mode_For_Item, For_Add_Item}, {Mode_Macro_Call_Arg, Macro_Call_Arg}, {Mode_Exitm, Exitm_String},
};

// The header's line ends: the body starts with the next line.
Line_End Header_Line_End(const char* next_line) {
  uint32_t offset = 0;
  if (M.cap.kind == Capture_Kind::Macro && Capture_Offset(next_line, &offset)) M.cap.start = offset;
  Parser.Parser_Mode = Mode_Macro_Body;
  return Line_End::Settled;
}

// Bodies are read raw over many lines (`<` is no text there); a call's
// arguments end with its line, and their commas count.
const Mode_Traits Traits[] = {
    {Mode_Macro_Body, Scan_Angle_Plain, Line_End::Goes_On},
    {Mode_Rept_Body, Scan_Angle_Plain, Line_End::Goes_On},
    {Mode_For_Body, Scan_Angle_Plain, Line_End::Goes_On},
    {Mode_Macro_Header, 0, Line_End::Family, Header_Line_End},
    {Mode_Macro_Call_Arg, Scan_Argument_Commas, Line_End::Ends},
};

// Returns false when the word names no macro, leaving it to the other handlers. An operand call
// saves the mode, pushes a fresh Params context and records its depth, so EXITM or a refusal can
// unwind to the caller.
bool Start_Call(const char* text, uint32_t length, bool operand) {
  if (Macros.table.empty()) return false;
  int32_t index = Macro_Find(text, length);
  if (index < 0) return false;
  M.call_index = index;
  M.call_operand = operand;
  M.args.clear();
  M.arg_open = true;
  Scanner_Watch_Commas();
  if (operand) {
    Params.saved_mode = Parser.Parser_Mode;
    Params_Push();
    M.call_params_depth = Operands.Params_Depth;
    Params.pending_length = 0;
    Params.pending_name = nullptr;
    Params_Reset();
    Parser.Parser_Mode = Mode_Macro_Call_Arg;
  }
  return true;
}

}  // namespace

extern const Mode_Table Macro_Mode_Table = {
    "macro", Words,  sizeof Words / sizeof Words[0],   Brackets, sizeof Brackets / sizeof Brackets[0],
    Strings, sizeof Strings / sizeof Strings[0], Traits, sizeof Traits / sizeof Traits[0]};

void Dir_Macro(const Keyword_Entry*) { Parser.Parser_Mode = Mode_Macro_Name; }

// An `endm` that reaches dispatch was consumed by no capture.
void Dir_Endm(const Keyword_Entry*) {
  Error_Msg("ENDM without MACRO? ");
  Parser.Parser_Mode = 0;
}

void Dir_Rept(const Keyword_Entry*) {
  // Matches Rept_Count's fallback when the count is unknown.
  M.rept_count = 2;
  Parser.Parser_Mode = Mode_Rept_Count;
}

void Dir_For(const Keyword_Entry*) {
  // The FOR state is cleared at the keyword, so nothing from an earlier FOR carries over.
  M.cursor.clear();
  M.reverse = false;
  M.items.clear();
  Parser.Parser_Mode = Mode_For_Cursor;
}

void Dir_For_Do(const Keyword_Entry*) {
  Error_Msg("DO without FOR ... IN: ? ");
  Parser.Parser_Mode = 0;
}

bool Macro_Call_Pending() { return M.call_index != -1; }

// A comma that finds the previous argument slot still open stores an empty argument. Example: in
// `m a,,c` the second comma adds "", giving a, "", c. A leading comma adds "" too; a trailing one
// adds nothing.
void Macro_Arg_Comma() {
  if (M.call_index < 0) return;
  if (M.arg_open) Macro_Call_Arg("", 0);  // an empty argument keeps its place
  M.arg_open = true;
}

void Macro_Expand() {
  int32_t index = M.call_index;
  // The pending call is cleared before anything else, so an early return leaves none pending.
  M.call_index = -1;
  if (index < 0) return;
  bool operand = M.call_operand;
  const Macro_Record& m = Macros.table[index];
  if (M.stack.size() >= Macro_Depth_Limit) {
    Error_Msg("MACRO, deepth level limit.");
    Diag.Stop_Flag += 1;
    if (operand) Drop_Operand_Call();
    return;
  }
  // A required argument is missing whether or not the body names it as a
  // whole word, and also in a call with no arguments at all.
  for (size_t k = 0; k < m.params.size(); ++k)
    if ((m.params[k].flags & Param_Req) && (k >= M.args.size() || M.args[k].empty()))
      Error_Text("MACRO, required argument is missing: ", m.params[k].name.data(),
                 static_cast<uint32_t>(m.params[k].name.size()));
  // Incremented before the copy, and even when the expansion is then refused.
  M.serial += 1;
  Macro_Copier copier{m, M.args, Expansion_Room(), {}, false};
  copier.out.reserve(m.body.size() + 64);
  copier.Copy();
  // The arguments are copied into the text already; the shared list is freed for calls inside the
  // expansion.
  M.args.clear();
  const uint32_t name_length = static_cast<uint32_t>(m.name.size());
  if (copier.too_big || !Expansion_Allowed(copier.out.size(), m.name.data(), name_length)) {
    if (copier.too_big) Expansion_Refused(m.name.data(), name_length);
    if (operand) Drop_Operand_Call();
    return;
  }
  // Body lines are counted from 1; Macro_Body_Line_Advance moves the count on.
  M.stack.push_back({index, 1, operand, false, M.call_params_depth});
  std::string text = std::move(copier.out);
  Parse_Expansion(text, Parse_Not_File | Parse_Macro_Body);
  // A call left pending when the expansion's text ended is dropped, not expanded at the outer
  // statement's end.
  M.call_index = -1;
  // The frame is copied before the pop; a reference would dangle.
  Call_Frame f = M.stack.back();
  M.stack.pop_back();
  if (f.operand && !f.exitm_done) {
    if (!Diag.Stop_Flag)
      Error_Text("MACRO, used as operand without EXITM: ", m.name.data(), static_cast<uint32_t>(m.name.size()));
    while (Operands.Params_Depth >= f.params_depth && Operands.Params_Depth > 0) Params_Pop();
  }
}

void Macro_Body_Line_Advance() {
  if (!M.stack.empty()) M.stack.back().line += 1;
}

// Copies the innermost macro's name, cut to capacity - 1 characters plus a NUL, and its body line.
// Example: capacity 4 and name `print` give `pri`.
bool Macro_Error_Context(char* name, uint32_t capacity, uint32_t* line) {
  if (M.stack.empty() || capacity == 0) return false;
  const Call_Frame& f = M.stack.back();
  const std::string& n = Macros.table[f.macro].name;
  uint32_t k = 0;
  for (; k + 1 < capacity && k < n.size(); ++k) name[k] = n[k];
  name[k] = 0;
  *line = f.line;
  return true;
}

bool Macro_Start_Call_From_Operand(const char* text, uint32_t length) { return Start_Call(text, length, true); }
bool Macro_Start_Call_From_Statement(const char* text, uint32_t length) { return Start_Call(text, length, false); }
bool Macro_Start_Call_From_Equ(const char* text, uint32_t length) { return Start_Call(text, length, true); }

void Macro_File_End_Checks() { Capture_Buffer_End(); }

uint32_t Macro_Depth() { return static_cast<uint32_t>(M.stack.size()); }

void Macro_Reset_Pass() {
  // Definitions from pass 1 are kept for the later passes; only a pass numbered 1 or lower clears
  // them so that they are made again.
  if (Pass.Pass_Number <= 1) {
    Macros.table.clear();
    Macros.index.Free();
    Macros.fetch_at.clear();
  }
  // Statement state is cleared each pass; rept_count and reverse are left as they are, since
  // Dir_Rept and Dir_For set them.
  M.cap = Capture{};
  M.call_index = -1;
  M.args.clear();
  M.stack.clear();
  M.serial = 0;
  M.items.clear();
  M.cursor.clear();
}

void Macro_Reset() {
  // Everything, the macro table included, goes back to its initial state.
  M = Macro_State{};
  Macros = Macro_Table_State{};
}
