// Statement dispatch and parser modes.
#include "lang/dispatch.h"

#include "base/diag.h"
#include "base/options.h"
#include "base/scratch.h"
#include "base/text.h"
#include "lang/expr.h"
#include "lang/keywords.h"
#include "lang/operands.h"
#include "lang/scanner.h"
#include "model/imports.h"
#include "model/proc.h"
#include "model/resource.h"
#include "model/sections.h"
#include "model/struc.h"
#include "model/symbols.h"
#include "model/textequ.h"

// Parser_Mode chooses which handler gets each word, bracket and string token; the dispatch tables
// it indexes are filled by Word_Dispatch_Build and Bracket_Dispatch_Build.
Parser_State Parser;

// ---- Operand modifiers ----------------------------------------------------------

void Mod_Kw_Flag(const Short_Keyword* keyword) { Params_Flag(keyword->payload) = 1; }

// A size keyword: one operand size per statement. A second, different one
// (`add dword [ebx],byte 5`) would leave the encoder to pick one of the two.
void Mod_Size_Flag(const Short_Keyword* keyword) {
  const auto& f = Params.flags;
  // Counts the size flags already set: for `dword [ebx],byte 5`, `byte` finds sizes = 1 with its
  // own flag clear and reports, while `dword dword` repeats one flag and passes.
  const uint32_t sizes = f.byte_ + f.word + f.dword + f.qword + f.tbyte;
  if (sizes != 0 && !Params_Flag(keyword->payload)) Error_Msg("parameters have mismatched size.");
  // The flag is set even after the mismatch message, so both sizes stay set for the encoder.
  Params_Flag(keyword->payload) = 1;
}

void Emit_Prefix_Byte(const Short_Keyword* keyword) {
  // With no section buffer the prefix byte is not written; Stop_Flag is raised and the keyword is
  // reported.
  if (!Section_Has_Buffer()) {
    Diag.Stop_Flag += 1;
    Error_Text("Attempt to generate code but no section is defined: ", keyword->name, Str_Len(keyword->name));
    return;
  }
  // The payload is the prefix byte itself, written at once, ahead of the instruction bytes the
  // statement goes on to emit.
  Emit_Byte(static_cast<uint8_t>(keyword->payload));
}

// Flag entries set a Params flag named by the payload; prefix entries (the ones ending in a colon)
// write their payload byte. taken: and !taken: write the same bytes as ds: and cs:.
constexpr Short_Keyword Modifier_List[] = {
    {"size", Kw_Modifier, Mod_Kw_Flag, Kf_Size},
    {"swap", Kw_Modifier, Mod_Kw_Flag, Kf_Swap},
    {"byte", Kw_Modifier, Mod_Size_Flag, Kf_Byte},
    {"word", Kw_Modifier, Mod_Size_Flag, Kf_Word},
    {"dword", Kw_Modifier, Mod_Size_Flag, Kf_Dword},
    {"qword", Kw_Modifier, Mod_Size_Flag, Kf_Qword},
    {"tbyte", Kw_Modifier, Mod_Size_Flag, Kf_Tbyte},
    {"small", Kw_Modifier, Mod_Kw_Flag, Kf_Small},
    {"signed", Kw_Modifier, Mod_Kw_Flag, Kf_Signed},
    {"cstr", Kw_Modifier, Mod_Kw_Flag, Kf_Cstr},
    {"cs:", Kw_Modifier, Emit_Prefix_Byte, 0x2E},
    {"ss:", Kw_Modifier, Emit_Prefix_Byte, 0x36},
    {"ds:", Kw_Modifier, Emit_Prefix_Byte, 0x3E},
    {"es:", Kw_Modifier, Emit_Prefix_Byte, 0x26},
    {"fs:", Kw_Modifier, Emit_Prefix_Byte, 0x64},
    {"gs:", Kw_Modifier, Emit_Prefix_Byte, 0x65},
    {"taken:", Kw_Modifier, Emit_Prefix_Byte, 0x3E},
    {"!taken:", Kw_Modifier, Emit_Prefix_Byte, 0x2E},
    {"offset", Kw_Modifier, Mod_Kw_Flag, Kf_Offset},
    {"far", Kw_Modifier, Mod_Kw_Flag, Kf_Far},
    {"ptr", Kw_Modifier, Mod_Kw_Flag, Kf_Ptr},
};
constexpr uint32_t Modifier_List_Count = sizeof(Modifier_List) / sizeof(Modifier_List[0]);

bool Equate_Name_From_Define() {
  // Both are set only when the pending name was seen while a text equate's replacement was parsed
  // at statement start, so the name the user wrote is an equate already.
  if (Params.pending_length == 0 || Params.pending_define_length == 0) return false;
  // `define TT 7` / `TT equ 5` would define 7: TT is a text equate already.
  Error_Text("EQU, double defined?  ", Params.pending_define, Params.pending_define_length);
  // Clears the pending name and skips the rest of the statement.
  Not_Implemented_Skip_Statement();
  return true;
}

void Asign_Start(const char* text, uint32_t length) {
  if (Equate_Name_From_Define()) return;
  // Without a name the error is reported and Stop_Flag raised, but the mode still changes so the
  // value words are taken by Mode_Asign_Value rather than started as statements.
  if (Params.pending_length == 0) {
    Diag.Stop_Flag += 1;
    Error_Text("ASIGN, no EQU name before: ", text, length);
  }
  Parser.Parser_Mode = Mode_Asign_Value;
}

// While not Lock_Idle, Statement_Start passes every statement-start word to
// Statement_Hook.lock_before_statement, with whether it was found as a keyword.
uint8_t Lock_Watch_Phase = Lock_Idle;

namespace {

void Import_Func_Set_Arg_Count(const char* text, uint32_t length) {
  // Only applies while an import function is current; a text shorter than its two brackets is
  // ignored.
  if (Imports.Import_Func_Current < 0 || length < 2) return;
  // A count no call can have (a PROC takes at most 64 ARGs) is as unknown as
  // a word that has no value.
  constexpr uint64_t Arg_Count_Limit = 64;
  // The brackets are stripped: "[3]" evaluates "3" with length 3 - 2 = 1.
  Eval_Result r = Eval_Value(text + 1, length - 2);
  if (r.status != 0 || r.value > Arg_Count_Limit) {
    Error_Text("argument count unknown: ", text, length);
    return;
  }
  // A value within 0..64 fits int32_t, so the cast cannot change it.
  Imports.Funcs[Imports.Import_Func_Current].arg_count = static_cast<int32_t>(r.value);
}

}  // namespace

namespace {
// Built from Modifier_List names with ASCII lower-case folding, so a lookup returns the index of
// the matching Modifier_List entry.
constexpr Fixed_Name_Table<64, fixed_names::Folding::Ascii_Lower> Modifier_Names(
    Modifier_List_Count, [](uint32_t i) { return Modifier_List[i].name; });
}  // namespace

const Short_Keyword* Modifier_Find(const char* text, uint32_t length) {
  const int32_t i = Modifier_Names.Find(text, length, [](uint32_t k) { return Modifier_List[k].name; });
  // A negative index means no modifier of that name; nullptr is returned.
  return i < 0 ? nullptr : &Modifier_List[i];
}

bool Run_Modifier(const char* text, uint32_t length) {
  // Numbers are refused without a table lookup; an empty word is refused too, so text[0] is read
  // only when length is at least 1.
  if (length == 0 || (text[0] >= '0' && text[0] <= '9')) return false;  // no modifier starts with a digit
  const Short_Keyword* k = Modifier_Find(text, length);
  if (!k) return false;
  // The handler gets its own entry so it can read the payload.
  k->handler(k);
  return true;
}

// ---- Generic keyword handlers --------------------------------------------------------

void Set_Parser_Mode(const Keyword_Entry* keyword) {
  // Operand state is cleared before the mode changes, so the new mode starts with no flags or
  // operands from an earlier statement.
  Params_Reset();
  uint32_t mode = keyword->payload[0];
  const Parser_State& ps = Parser;
  // A mode is usable only when at least one of the three tables has a handler for it, which needs
  // both build functions to have run.
  if (mode >= Parser_Mode_Slots ||
      (!ps.Word_Dispatch_Table[mode] && !ps.Bracket_Dispatch_Table[mode] && !ps.String_Dispatch_Table[mode])) {
    // The family that owns this mode is not part of this build.
    Keyword_Entry stub = *keyword;
    // A copy is run with a null handler, leaving the shared keyword entry itself untouched.
    stub.handler = nullptr;
    Keyword_Run(&stub);
    return;
  }
  Parser.Parser_Mode = mode;
}

// Code_Mode sets the code width that later encoding reads; these handlers change nothing else.
void Use16(const Keyword_Entry*) { Parser.Code_Mode = Code_16; }
void Use32(const Keyword_Entry*) { Parser.Code_Mode = Code_32; }
void Use64(const Keyword_Entry*) { Parser.Code_Mode = Code_64; }

void Not_Implemented_Skip_Statement() {
  // Clearing the pending name keeps it from being reported later as an unknown statement.
  Params.pending_length = 0;
  Parser.Parser_Mode = Mode_Skip_Statement;
}

namespace {
void Skip_Token(const char*, uint32_t) {}
// One handler that ignores its token; the table below uses it for words, brackets and strings, so
// every token of a skipped statement is dropped.
const Mode_Handler Skip_Words[] = {{Mode_Skip_Statement, Skip_Token}};
// The zero is the scan field; Mode_Skip_Statement ends at the line end, which ends the skipping.
const Mode_Traits Skip_Traits[] = {
    {Mode_Statement, 0, Line_End::Goes_On},  // a new statement: words go to Statement_Start
    {Mode_Skip_Statement, 0, Line_End::Ends},
};
}  // namespace
extern const Mode_Table Skip_Mode_Table = {
    "statements", Skip_Words, 1, Skip_Words, 1, Skip_Words, 1, Skip_Traits, sizeof Skip_Traits / sizeof Skip_Traits[0]};

// ---- Dispatch tables ------------------------------------------------------------------

void Word_Dispatch_Build() {
  Parser_State& ps = Parser;
  // The word, string, flag and line-end tables are cleared and refilled together; a family listed
  // later overwrites an earlier one's handler for the same mode.
  for (auto& h : ps.Word_Dispatch_Table) h = nullptr;
  for (auto& h : ps.String_Dispatch_Table) h = nullptr;
  for (auto& m : ps.Mode_Flags) m = 0;
  for (auto& h : ps.Line_End_Table) h = nullptr;
  for (uint32_t f = 0; f < Family_Mode_Table_Count; ++f) {
    const Mode_Table* t = Family_Mode_Tables[f];
    for (uint32_t i = 0; i < t->word_count; ++i) ps.Word_Dispatch_Table[t->words[i].mode] = t->words[i].handler;
    for (uint32_t i = 0; i < t->string_count; ++i) ps.String_Dispatch_Table[t->strings[i].mode] = t->strings[i].handler;
    for (uint32_t i = 0; i < t->trait_count; ++i) {
      const Mode_Traits& m = t->traits[i];
      // Packs the scan value in the low bits and the line-end rule above Mode_Line_End_Shift into
      // one byte per mode.
      ps.Mode_Flags[m.mode] = static_cast<uint8_t>(m.scan | static_cast<uint8_t>(m.line_end) << Mode_Line_End_Shift);
      ps.Line_End_Table[m.mode] = m.at_line_end;
    }
  }
}

// Built apart from the word tables, so the bracket table keeps its old contents until this runs.
void Bracket_Dispatch_Build() {
  Parser_State& ps = Parser;
  for (auto& h : ps.Bracket_Dispatch_Table) h = nullptr;
  for (uint32_t f = 0; f < Family_Mode_Table_Count; ++f) {
    const Mode_Table* t = Family_Mode_Tables[f];
    for (uint32_t i = 0; i < t->bracket_count; ++i)
      ps.Bracket_Dispatch_Table[t->brackets[i].mode] = t->brackets[i].handler;
  }
}

int Word_Dispatch(const char* text, uint32_t length) {
  uint32_t mode = Parser.Parser_Mode;
  // An out-of-range or empty slot returns 0, leaving the caller to report the word.
  Token_Handler h = mode < Parser_Mode_Slots ? Parser.Word_Dispatch_Table[mode] : nullptr;
  if (!h) return 0;
  h(text, length);
  return 1;
}

int Bracket_Dispatch(const char* text, uint32_t length) {
  uint32_t mode = Parser.Parser_Mode;
  Token_Handler h = mode < Parser_Mode_Slots ? Parser.Bracket_Dispatch_Table[mode] : nullptr;
  if (!h) return 0;
  h(text, length);
  return 1;
}

// ---- Statements ------------------------------------------------------------------------

void Line_First_Code(uint32_t kind) {
  // Member declarations of a structure defined inside a PROC are no code.
  if (Proc_Block_Mode() == 1 && (kind & Kw_Code) && !Struc_Is_Open()) Statement_Hook.prologue_due();
}

namespace {

void Define_Label(const char* word, uint32_t length) {
  // The word keeps its colon: "x:" gives n = 1 and ":" gives n = 0, an empty name.
  uint32_t n = length - 1;
  if (n == 0) {
    Diag.Stop_Flag += 1;
    Error_Text("LABEL, has empty name: ", word, length);
    Parser.Parser_Mode = 0;
    return;
  }
  Line_First_Code(Kw_Code);
  Data_Label_Break();
  uint32_t lc = Sections.Location_Counter;
  // Labels are created only in pass 1; later passes only check that the name was defined.
  if (Pass.Pass_Number == 1) {
    // Inside a PROC a name already used as a local label or as a label of the open PROC is a
    // duplicate; otherwise Name_Taken checks the other kinds of name before a local label is made.
    if (Proc_Is_Open()) {
      // (a data label of this PROC is a second definition too)
      if (Local_Label_Find(word, n, 0) || Label_In_Open_Proc(word, n))
        Error_Text("LABEL, is already defined: ", word, n);
      else if (!Name_Taken("LABEL, is already defined: ", word, n, Label_Other_Kinds)) Local_Label_Create(word, n, 1, lc);
    } else if (Label_Find_Any(word, n, 0, nullptr) >= 0) {
      Error_Text("LABEL, is already defined: ", word, n);
    } else if (!Name_Taken("LABEL, is already defined: ", word, n, Label_Other_Kinds)) {
      Label_Create(word, n, 32, lc);
    }
    return;
  }
  // In later passes a local label of the open PROC is found first, so its name does not need to be
  // a defined global label.
  if (Proc_Is_Open() && Local_Label_Find(word, n, 1)) return;
  if (Label_Find_Defined(word, n, 1, nullptr) < 0) Error_Text("LABEL, is not defined: ", word, n);
}

}  // namespace

void Statement_Start(const char* text, uint32_t length) {
  // A lone `=` starts an assignment that uses the pending name from the word before.
  if (length == 1 && text[0] == '=') {
    if (Lock_Watch_Phase != Lock_Idle) Statement_Hook.lock_before_statement(text, length, false);
    Asign_Start(text, length);
    return;
  }
  if (text[length - 1] == ':') {
    // Prefix words such as fs: start a statement as prefixes, not as labels.
    const Short_Keyword* k = Modifier_Find(text, length);
    if (k) {
      k->handler(k);
      return;
    }
    if (Lock_Watch_Phase != Lock_Idle) Statement_Hook.lock_before_statement(text, length, false);
    Define_Label(text, length);
    return;
  }
  const bool found = Keyword_Find(text, length) == 0;
  if (Lock_Watch_Phase != Lock_Idle) Statement_Hook.lock_before_statement(text, length, found);
  if (found) {
    const Keyword_Entry* e = Keywords.Keyword_Hit_Entry;
    bool resource_word = (e->kind & Kw_Resource) != 0;
    // A resource keyword is taken as a keyword only inside an open resource block; elsewhere the
    // word goes on to the structure, macro and section tests below.
    if (!resource_word || Resource_Block_Open()) {
      // Code keywords need a section buffer except inside a structure definition, where nothing is
      // emitted.
      if ((e->kind & Kw_Code) && !Struc_Is_Open() && !Section_Has_Buffer()) {
        Diag.Stop_Flag += 1;
        Error_Text("Attempt to generate code but no section is defined: ", text, length);
        Parser.Parser_Mode = 0;
        return;
      }
      // A structure definition emits nothing: only its member declarations
      // (and the directives that refuse themselves there) may stand in it.
      if ((e->kind & (Kw_Code | Kw_In_Struc)) == Kw_Code && Struc_Is_Open()) {
        Error_Text("STRUC, can not use in a structure definition: ", text, length);
        Parser.Parser_Mode = Mode_Skip_Statement;
        return;
      }
      Line_First_Code(e->kind);
      Keyword_Run(e);
      return;
    }
  }
  // A structure instance is data: a due prologue goes in front of it.
  uint32_t struc_size = 0;
  // A structure name gets a due prologue before the instance starts; Line_First_Code runs again on
  // success.
  if (Struc_Size_Of_Name(text, length, &struc_size)) Line_First_Code(Kw_Code);
  if (Struc_Start_Instance(text, length)) {
    if (!Struc_Is_Open() && !Section_Has_Buffer()) {
      Diag.Stop_Flag += 1;
      Error_Text("Attempt to generate code but no section is defined: ", text, length);
      Parser.Parser_Mode = 0;
      return;
    }
    Line_First_Code(Kw_Code);
    Parser.Parser_Mode = Mode_Struc_Instance;
    return;
  }
  // A macro call takes the rest of the statement as arguments in Mode_Macro_Call_Arg.
  if (Statement_Hook.macro_call_from_statement(text, length)) {
    Line_First_Code(Kw_Code);
    Parser.Parser_Mode = Mode_Macro_Call_Arg;
    return;
  }
  if (text[0] == '.') {
    // A lone `.` has no section name and is reported; nothing is selected.
    if (length == 1) {
      Error_Text("Section, expecting section name here: ", text, length);
      return;
    }
    Line_First_Code(Kw_Code);
    Section_Select(text + 1, length - 1);
    return;
  }
  Params_Context& p = Params;
  // A second unknown word while one is pending reports both and clears the pending name.
  if (p.pending_length) {
    Error_Text("Unknown Instruction or statement: ", p.pending_name, p.pending_length);
    Error_Text("Unknown Instruction or statement: ", text, length);
    p.pending_length = 0;
    p.pending_name = nullptr;
    return;
  }
  // An unknown word is held as the pending name for the next keyword: in `TT equ 5`, TT waits here
  // until `equ` runs.
  p.pending_name = text;
  p.pending_length = length;
  // Statement_Define is set only while a text equate's replacement is parsed at statement start;
  // it is what Equate_Name_From_Define later tests.
  p.pending_define = Parser.Statement_Define;
  p.pending_define_length = Parser.Statement_Define_Length;
}

void Bracket_Statement_Start(const char* text, uint32_t length) {
  // Brackets at statement start mean something only after an import function, where they carry its
  // argument count.
  if (Import_Func_Current_Set()) {
    // Two characters or fewer is `[]` or shorter, with nothing to evaluate, and draws both
    // messages.
    if (length <= 2) {
      Error_Text("Orphan brackets here: ", text, length);
      Error_Text("Empty or orphan brackets? : ", text, length);
      return;
    }
    Import_Func_Set_Arg_Count(text, length);
    return;
  }
  Error_Text("Empty or orphan brackets? : ", text, length);
}

namespace {

// `$line`, `$file` and `$proc` become texts parsed in their place.
bool Dollar_Substitution(const char* text, uint32_t length) {
  // Only five-character words starting with `$` are tested, matching the three names handled here.
  if (length != 5 || text[0] != '$') return false;
  char buffer[File_Name_Size + 8];
  uint32_t n = 0;
  if (Str_Equal(text, length, "$line", 5)) {
    File_Name_Slot* f = Current_File_Name();
    n = Str_From_Uint(buffer, f ? f->line : 0);
  } else if (Str_Equal(text, length, "$file", 5)) {
    File_Name_Slot* f = Current_File_Name();
    n = Str_Format(buffer, sizeof buffer, "\"%s\"", {f ? f->name : ""});
  } else if (Str_Equal(text, length, "$proc", 5)) {
    const char* name = Proc_Current_Name();
    // Outside a PROC `$proc` is not replaced and goes on as an ordinary word.
    if (!name) return false;
    n = Str_Format(buffer, sizeof buffer, "\"%s\"", {name});
  } else {
    return false;
  }
  // The text is parsed from a scratch copy, not from the local buffer that goes out of scope on
  // return; a failed allocation leaves the word unreplaced.
  char* copy = Scratch_Alloc(n + 1);
  if (!copy) return false;
  for (uint32_t i = 0; i <= n; ++i) copy[i] = buffer[i];
  Parse_Buffer(copy, n, Parse_Not_File | Parse_Keep_Mode);
  return true;
}

bool Text_Equate_Substitution(const char* text, uint32_t length) {
  // While a text equate's name is read, that name must not itself be replaced.
  if (!Text_Equ_Any() || Parser.Parser_Mode == Mode_Text_Equ_Name) return false;
  const char* replacement;
  uint32_t replacement_length;
  if (!Text_Equ_Find(text, length, &replacement, &replacement_length)) return false;
  // When the expansion is refused the word is still taken as handled and is dropped.
  if (!Expansion_Enter(replacement_length, text, length)) return true;
  Parser_State& ps = Parser;
  // Only the first word of a statement records the equate name, and only when none is recorded
  // yet, so nested expansions keep the outermost name.
  const bool statement_start = ps.Parser_Mode == Mode_Statement && ps.Statement_Define_Length == 0;
  if (statement_start) {
    ps.Statement_Define = text;
    ps.Statement_Define_Length = length;
  }
  Parse_Buffer(replacement, replacement_length, Parse_Not_File | Parse_Keep_Mode);
  // The name is cleared after the replacement is parsed, so later statements do not carry it.
  if (statement_start) ps.Statement_Define_Length = 0;
  Expansion_Leave();
  return true;
}

// Bodies being captured and skipped blocks take their words raw: a text
// equate there is not replaced.
bool Raw_Mode(uint32_t mode) {
  // Macro, rept and for bodies, macro headers and skipped conditional blocks.
  return mode == Mode_Macro_Body || mode == Mode_Macro_Header || mode == Mode_Rept_Body ||
         mode == Mode_For_Body || mode == Mode_Cond_Skip;
}

}  // namespace

void Token_Word(const char* text, uint32_t length) {
  if (length == 0) return;
  uint32_t mode = Parser.Parser_Mode;
  if (!Raw_Mode(mode)) {
    // (both tests in front of the calls: most words are neither)
    if (Text_Equ_Any() && Text_Equate_Substitution(text, length)) return;
    if (length == 5 && text[0] == '$' && Dollar_Substitution(text, length)) return;
    // The mode is read again after the substitution tests, which may have parsed other text.
    mode = Parser.Parser_Mode;
  }
  if (mode == Mode_Statement) {
    Statement_Start(text, length);
    return;
  }
  // A plain word cannot stand where a section name is expected.
  if (mode == Mode_Section_Name) {
    Error_Text("Section, expecting section name here: ", text, length);
    return;
  }
  if (!Word_Dispatch(text, length)) Error_Text("Unknown parser mode: ", text, length);
}

void Token_Bracket(const char* text, uint32_t length) {
  uint32_t mode = Parser.Parser_Mode;
  if (!Raw_Mode(mode) && Text_Equ_Any() && Text_Equate_Substitution(text, length)) return;
  mode = Parser.Parser_Mode;
  if (mode == Mode_Statement) {
    Bracket_Statement_Start(text, length);
    return;
  }
  // Bodies being captured drop brackets here with no message and no dispatch.
  if (mode == Mode_Macro_Body || mode == Mode_Rept_Body || mode == Mode_For_Body) return;
  if (!Bracket_Dispatch(text, length)) Error_Text("Can not take [] here: ", text, length);
}

void Token_String(const char* text, uint32_t length) {
  uint32_t mode = Parser.Parser_Mode;
  // Strings are never substituted, and inside bodies and skipped blocks they are dropped.
  if (mode == Mode_Macro_Body || mode == Mode_Rept_Body || mode == Mode_For_Body || mode == Mode_Cond_Skip) return;
  Token_Handler h = mode < Parser_Mode_Slots ? Parser.String_Dispatch_Table[mode] : nullptr;
  if (!h) {
    Error_Text("Can not take string here: ", text, length);
    return;
  }
  h(text, length);
}
