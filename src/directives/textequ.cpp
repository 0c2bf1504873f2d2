// Text equates and string functions.
#include "directives/textequ.h"

#include "base/diag.h"
#include "base/options.h"
#include "base/scratch.h"
#include "base/text.h"
#include "lang/dispatch.h"
#include "lang/expr.h"
#include "lang/operands.h"
#include "model/proc.h"
#include "model/sections.h"
#include "model/struc.h"
#include "model/symbols.h"

namespace {

// The token kind of a string-function parameter, which also decides the delimiters of the result.
enum Str_Type : uint32_t { Type_Word = 1, Type_String = 2, Type_Bracket = 3 };

void Store_Text(const char* text, uint32_t length) {
  Parser.Parser_Mode = 0;
  // Current is -1 when the name was refused, and then the text is refused too.
  const int32_t i = Text_Equs.Current;
  if (i < 0) {
    Error_Text("TEXT EQU, was un-defined?  ", text, length);
    return;
  }
  // One byte is kept for the trailing NUL, so a text fills at most Text_Equ_Text_Size - 1
  // characters.
  if (length >= Text_Equ_Text_Size) {
    Error_Text("TEXT EQU, text too long: ", text, length);
    return;
  }
  Text_Equ_Record& r = Text_Equs.Table[i];
  // The token is copied as it came, with any delimiters.
  for (uint32_t k = 0; k < length; ++k) r.text[k] = text[k];
  r.text[length] = 0;
  r.text_length = length;
}

// ---- The statement a string function interrupts -----------------------------------

void Str_Params_Push() {
  // Saves the interrupted statement's mode, pending name and parameters, so a string function can
  // run in the middle of the statement and then hand its result back.
  Text_Equ_State& t = Text_Equs;
  // The warning comes when the depth reaches Str_Params_Depth - 2.
  if (t.Depth + 1 >= Str_Params_Depth - 1) Error_Msg("PARAMS, context stack limit");
  // At the limit no frame is saved, and the next pop restores the frame below.
  if (t.Depth >= Str_Params_Depth) return;
  Str_Frame& f = t.Frames[t.Depth++];
  f.mode = Parser.Parser_Mode;
  f.pending_name = Params.pending_name;
  f.pending_length = Params.pending_length;
  f.count = t.Count;
  for (uint32_t i = 0; i < 3; ++i) f.params[i] = t.Params[i];
}

void Str_Params_Pop() {
  Text_Equ_State& t = Text_Equs;
  // With nothing saved, the pop leaves the state as it is.
  if (t.Depth == 0) return;
  const Str_Frame& f = t.Frames[--t.Depth];
  Parser.Parser_Mode = f.mode;
  Params.pending_name = f.pending_name;
  Params.pending_length = f.pending_length;
  t.Count = f.count;
  for (uint32_t i = 0; i < 3; ++i) t.Params[i] = f.params[i];
}

// A refused string function ends its statement.
void Str_Fail() {
  // The interrupted statement is restored only to be skipped, with its pending name dropped.
  Str_Params_Pop();
  Params.pending_name = nullptr;
  Params.pending_length = 0;
  Parser.Parser_Mode = Mode_Skip_Statement;
}

// Names are compared in any letter case.
bool Str_Func_Named(const char* name, uint32_t length, uint32_t* mode) {
  if (Str_Equal_Lower(name, length, "strcut", 6)) *mode = Mode_Str_Cut;
  else if (Str_Equal_Lower(name, length, "stradd", 6)) *mode = Mode_Str_Add;
  else if (Str_Equal_Lower(name, length, "strlen", 6)) *mode = Mode_Str_Len;
  else return false;
  return true;
}

// ---- strcut source, start, length -----------------------------------------------------

int64_t Cut_Number(const Str_Param& p) {
  Eval_Result r = Eval_Value(p.text, p.length);
  // An unknown number is reported and taken as 0.
  if (r.status != 0) {
    Error_Text("STR_CUT, unknown parameter: ", p.text, p.length);
    return 0;
  }
  return static_cast<int64_t>(r.value);
}

void Str_Cut_Finish() {
  const Str_Param source = Text_Equs.Params[0];
  const int64_t start = Cut_Number(Text_Equs.Params[1]);
  const int64_t count = Cut_Number(Text_Equs.Params[2]);
  // The length n includes any delimiters.
  const int64_t n = source.length;
  // Quoted and bracketed sources count their opening delimiter as position 0:
  // the text lies at 1..n-2 and a cut may not take the closing one.
  const bool delimited = source.type != Type_Word;
  // For a quoted "abc" (n = 5), start may be 1..4, and at 4 only with count 0. For the word abc (n
  // = 3), start may be 0..3.
  const int64_t first = delimited ? 1 : 0;
  const int64_t end = delimited ? n - 1 : n;  // one past the last position a cut may take
  if (start < first || start > end || (delimited && start == end && count > 0)) {
    Error_Text("STR_CUT, start position is out of range: ", source.text, source.length);
    Str_Fail();
    return;
  }
  // The cut must end by the closing delimiter: start 1 with count 3 takes abc, and count 4 is
  // refused.
  if (count < 0 || count > end - start) {
    Error_Text("STR_CUT, end position is out of range: ", source.text, source.length);
    Str_Fail();
    return;
  }
  uint32_t length = static_cast<uint32_t>(count);
  // An over-long result is reported but still delivered, cut to the buffer.
  if (length > Str_Result_Size - 1) {
    Error_Text("STR_CUT, buff size overflow: ", source.text, source.length);
    length = Str_Result_Size - 1;
  }
  const char* cut = source.text + start;
  // The result is handed back after the pop, so it reaches the restored statement.
  Str_Params_Pop();
  if (source.type == Type_Word) {
    const char* copy = Scratch_Copy(cut, length);
    if (copy) Token_Word(copy, length);
    return;
  }
  // Room for two delimiters and the NUL.
  char* wrapped = Scratch_Alloc(length + 3);
  if (!wrapped) return;
  // A quoted source gives a quoted result and a bracketed source gives a bracketed one.
  wrapped[0] = source.type == Type_String ? '"' : '[';
  for (uint32_t i = 0; i < length; ++i) wrapped[i + 1] = cut[i];
  wrapped[length + 1] = source.type == Type_String ? '"' : ']';
  wrapped[length + 2] = 0;
  if (source.type == Type_String) Token_String(wrapped, length + 2);
  else Token_Bracket(wrapped, length + 2);
}

void Str_Cut_Param(const char* text, uint32_t length, uint32_t type) {
  Text_Equ_State& t = Text_Equs;
  // A string or bracket is always the source in slot 0, and words fill slots by arrival. For
  // strcut "abc", 1, 2, the string goes to slot 0, 1 to slot 1 and 2 to slot 2, and the third
  // parameter finishes the cut.
  const uint32_t slot = type == Type_Word ? (t.Count < 3 ? t.Count : 2) : 0;
  t.Params[slot] = {text, length, type};
  t.Count += 1;
  if (t.Count >= 3) Str_Cut_Finish();
}

void Str_Cut_Word(const char* text, uint32_t length) {
  // A string function named as a parameter runs first; its result comes back here as a token.
  if (Str_Func_Start(text, length)) return;
  Str_Cut_Param(text, length, Type_Word);
}
void Str_Cut_String(const char* text, uint32_t length) { Str_Cut_Param(text, length, Type_String); }
void Str_Cut_Bracket(const char* text, uint32_t length) { Str_Cut_Param(text, length, Type_Bracket); }

// ---- stradd a, b ------------------------------------------------------------------------

void Str_Add_Param(const char* text, uint32_t length, uint32_t type) {
  Text_Equ_State& t = Text_Equs;
  // Delimited parameters are joined without their delimiters.
  if (type != Type_Word && length >= 2) {  // without the delimiters
    text += 1;
    length -= 2;
  }
  t.Params[t.Count < 2 ? t.Count : 1] = {text, length, type};
  t.Count += 1;
  // The join waits for the second parameter.
  if (t.Count < 2) return;
  char joined[Str_Result_Size];
  uint32_t n = 0;
  bool overflow = false;
  for (uint32_t k = 0; k < 2; ++k) {
    const Str_Param& p = t.Params[k];
    for (uint32_t i = 0; i < p.length; ++i) {
      // The joined text is capped at Str_Result_Size - 3 characters, and the rest is dropped with
      // an error.
      if (n >= Str_Result_Size - 3) {
        overflow = true;
        break;
      }
      joined[n++] = p.text[i];
    }
  }
  if (overflow) Error_Text("STR_CUT, buff size overflow: ", text, length);
  // The result is handed back after the pop, to the interrupted statement.
  Str_Params_Pop();
  // The result takes the other token kind than the second parameter's
  // delimiters would suggest: a word's join comes back as a string token,
  // a quoted join as a word.
  if (type == Type_Word) {
    const char* copy = Scratch_Copy(joined, n);
    if (copy) Token_String(copy, n);
    return;
  }
  char* wrapped = Scratch_Alloc(n + 3);
  if (!wrapped) return;
  wrapped[0] = type == Type_String ? '"' : '[';
  for (uint32_t i = 0; i < n; ++i) wrapped[i + 1] = joined[i];
  wrapped[n + 1] = type == Type_String ? '"' : ']';
  wrapped[n + 2] = 0;
  if (type == Type_String) Token_Word(wrapped, n + 2);
  else Token_Bracket(wrapped, n + 2);
}

void Str_Add_Word(const char* text, uint32_t length) {
  if (Str_Func_Start(text, length)) return;
  Str_Add_Param(text, length, Type_Word);
}
void Str_Add_String(const char* text, uint32_t length) { Str_Add_Param(text, length, Type_String); }
void Str_Add_Bracket(const char* text, uint32_t length) { Str_Add_Param(text, length, Type_Bracket); }

// ---- strlen x -----------------------------------------------------------------------------

void Str_Len_Result(uint32_t n) {
  Str_Params_Pop();
  char digits[16];
  // The length is written in decimal, so 12 becomes the word 12.
  const uint32_t k = Str_From_Uint(digits, n);
  const char* copy = Scratch_Copy(digits, k);
  if (copy) Token_Word(copy, k);
}

void Str_Len_Word(const char* text, uint32_t length) {
  if (Str_Func_Start(text, length)) return;
  Str_Len_Result(length);
}
// A string's two delimiters are not counted: "abc" gives 3.
void Str_Len_String(const char*, uint32_t length) { Str_Len_Result(length >= 2 ? length - 2 : 0); }

// ---- define NAME text ----------------------------------------------------------------------

void Text_Equ_Statement(const char* text, uint32_t length) {
  // The mode is set first, so the text that follows is read as this equate's value.
  Parser.Parser_Mode = Mode_Text_Equ_String;
  Text_Equs.Current = -1;
  if (length >= Text_Equ_Name_Size || Str_Has_Nul(text, length)) {
    Error_Text("TEXT EQU, name too long: ", text, length);
    Parser.Parser_Mode = Mode_Skip_Statement;
    return;
  }
  int32_t i = Text_Equs.Table.Find(text, length);
  if (Pass.Pass_Number == 1) {
    // Pass 1 refuses a name that is already taken by any listed kind; Name_Taken reports the other
    // kinds itself.
    if (i >= 0 || Name_Taken("TEXT EQU, double defined?  ", text, length,
                              Name_Label | Name_Equate | Name_Proc | Name_Local | Name_Struc | Name_Macro)) {
      if (i >= 0) Error_Text("TEXT EQU, double defined?  ", text, length);
      Parser.Parser_Mode = Mode_Skip_Statement;
      return;
    }
    i = Text_Equs.Table.Add(text, length, Symbol_Hash(text, length));
    if (i < 0) {
      Error_Text("Can not create more TEXT EQU definitions ", text, length);
      Diag.Stop_Flag += 1;
      // The pass stops. Current stays -1, so any text on the line is refused by Store_Text.
      return;
    }
    // A new equate starts with empty text.
    Text_Equs.Table[i].text_length = 0;
    Text_Equs.Table[i].use_count = 0;
  } else if (i < 0) {
    Error_Text("TEXT EQU, was un-defined?  ", text, length);
    Parser.Parser_Mode = Mode_Skip_Statement;
    return;
  }
  Text_Equs.Current = i;
}

void Text_Equ_Value(const char* text, uint32_t length) {
  // A string-function name as the value runs the function, and its result arrives here as the
  // text.
  if (Text_Equs.Current >= 0 && Str_Func_Start(text, length)) return;
  Store_Text(text, length);
}

// ---- $emit_parg PROCNAME --------------------------------------------------------------------

void Emit_Parg_Name(const char* name, uint32_t length) {
  // Each argument name is emitted followed by ", ", cut to Text_Equ_Name_Size - 1 characters.
  char line[Text_Equ_Name_Size + 4];
  if (length >= Text_Equ_Name_Size) length = Text_Equ_Name_Size - 1;
  for (uint32_t i = 0; i < length; ++i) line[i] = name[i];
  line[length] = ',';
  line[length + 1] = ' ';
  Emit_Bytes(line, length + 2);
}

void Emit_Parg(const char* text, uint32_t length) {
  Parser.Parser_Mode = 0;
  if (Struc_Is_Open()) {  // a structure definition emits nothing
    Error_Text("Emit Parg, can not use in structures: ", text, length);
    return;
  }
  if (!Section_Has_Buffer()) {
    Diag.Stop_Flag += 1;
    Error_Text("Attempt to generate code but no section is defined: ", text, length);
    return;
  }
  // Proc_Arg_Names calls Emit_Parg_Name once for each argument. A procedure not found is reported
  // only after pass 1.
  if (!Proc_Arg_Names(text, length, Emit_Parg_Name)) {
    if (Pass.Pass_Number > 1) Error_Text("Emit Parg, unknown PROC: ", text, length);
    return;
  }
  // Arguments a and b give the bytes "a, b, " and then this closing 0.
  Emit_Byte(0);
}

}  // namespace

bool Str_Func_Start(const char* name, uint32_t length) {
  uint32_t mode = 0;
  // Only a six-letter word can name a function, so other lengths skip the name compare.
  if (length != 6 || !Str_Func_Named(name, length, &mode)) return false;
  Str_Params_Push();
  // Each call starts with no parameters read.
  Text_Equs.Count = 0;
  for (auto& p : Text_Equs.Params) p = Str_Param{};
  // The next tokens go to the function's handlers until it hands its result back.
  Parser.Parser_Mode = mode;
  return true;
}

void Dir_Tequ(const Keyword_Entry*) { Parser.Parser_Mode = Mode_Text_Equ_Name; }

namespace {
const Mode_Handler Words[] = {
    {Mode_Text_Equ_Name, Text_Equ_Statement}, {Mode_Text_Equ_String, Text_Equ_Value},
    {Mode_Str_Cut, Str_Cut_Word},             {Mode_Str_Add, Str_Add_Word},
    {Mode_Str_Len, Str_Len_Word},             {Mode_Emit_Parg, Emit_Parg},
};
// strlen has no bracket handler here.
const Mode_Handler Brackets[] = {
    {Mode_Text_Equ_Name, Text_Equ_Statement}, {Mode_Text_Equ_String, Text_Equ_Value},
    {Mode_Str_Cut, Str_Cut_Bracket},          {Mode_Str_Add, Str_Add_Bracket},
};
const Mode_Handler Strings[] = {
    {Mode_Text_Equ_String, Store_Text},
    {Mode_Str_Cut, Str_Cut_String},
    {Mode_Str_Add, Str_Add_String},
    {Mode_Str_Len, Str_Len_String},
};
}  // namespace

// No mode traits are given for text equates.
extern const Mode_Table Text_Equ_Mode_Table = {"text equates",
                                               Words,
                                               sizeof(Words) / sizeof(Words[0]),
                                               Brackets,
                                               sizeof(Brackets) / sizeof(Brackets[0]),
                                               Strings,
                                               sizeof(Strings) / sizeof(Strings[0])};
