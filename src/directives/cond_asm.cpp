// Conditional assembly. Conditions are evaluated anew in every pass.
#include "directives/cond_asm.h"

#include <vector>

#include "base/diag.h"
#include "base/options.h"
#include "base/scratch.h"
#include "base/text.h"
#include "directives/condition_ops.h"
#include "lang/dispatch.h"
#include "lang/expr.h"
#include "lang/keywords.h"
#include "model/imports.h"
#include "model/proc.h"
#include "model/struc.h"
#include "model/symbols.h"

namespace {

enum : uint32_t { Item_Number = 1, Item_Operator = 2, Item_Word = 3, Item_String = 4 };

struct If_Item {
  uint32_t kind;
  uint32_t value;
  const char* text;
  uint32_t length;
};

struct Cond_State {
  uint32_t Hash_If_Open = 0;
  uint32_t Hash_If_Depth = 0;
  uint32_t Hash_If_Skip_Depth = 0;
  If_Item Hash_If_Items[3] = {};
  uint32_t Hash_If_Item_Count = 0;
  // The #if line's answer, taken at its end: a word after the third item is
  // one too many, whatever the answer.
  bool answer_due = false;
  bool answer = false;
  std::vector<uint32_t> file_depths;  // depth at the start of each open file
  std::vector<bool> else_seen;        // by depth: the level's #else was met
};
Cond_State C;

void Enter_Level() {
  C.Hash_If_Depth += 1;
  if (C.else_seen.size() <= C.Hash_If_Depth) C.else_seen.resize(C.Hash_If_Depth + 1);
  C.else_seen[C.Hash_If_Depth] = false;
}

void Open_Level(uint32_t mode) {
  C.Hash_If_Open = 1;
  Enter_Level();
  Parser.Parser_Mode = mode;
}

// One #else per level: a second would turn assembly on again.
bool Second_Else() {
  if (C.Hash_If_Depth >= C.else_seen.size()) return false;
  if (!C.else_seen[C.Hash_If_Depth]) {
    C.else_seen[C.Hash_If_Depth] = true;
    return false;
  }
  Error_Msg("#ELSE without matching #IF ?");
  Diag.Stop_Flag += 1;
  return true;
}

void Outcome(bool condition) {
  if (condition) {
    Parser.Parser_Mode = 0;
  } else {
    C.Hash_If_Skip_Depth = C.Hash_If_Depth;
    Parser.Parser_Mode = Mode_Cond_Skip;
  }
}

bool Compare_Numbers(uint32_t code, uint32_t a, uint32_t b, bool* result) {
  switch (code) {
    case 1: *result = a == b; return true;
    case 2: *result = a != b; return true;
    case 3: *result = a < b; return true;
    case 10: *result = a > b; return true;
    case 9: *result = a <= b; return true;
    case 4: *result = a >= b; return true;
    default: return false;
  }
}

bool Compare_Texts(uint32_t code, const If_Item& a, const If_Item& b, bool* result) {
  if (code != 1 && code != 2) return false;
  bool equal = a.length == b.length;
  for (uint32_t i = 0; equal && i < a.length; ++i) equal = Lower_Ascii(a.text[i]) == Lower_Ascii(b.text[i]);
  *result = code == 1 ? equal : !equal;
  return true;
}

void Evaluate() {
  const If_Item* it = C.Hash_If_Items;
  bool result = false;
  bool ok = false;
  if (it[1].kind == Item_Operator) {
    if (it[0].kind == Item_Number && it[2].kind == Item_Number)
      ok = Compare_Numbers(it[1].value, it[0].value, it[2].value, &result);
    else if ((it[0].kind == Item_Word || it[0].kind == Item_String) && it[2].kind == it[0].kind)
      ok = Compare_Texts(it[1].value, it[0], it[2], &result);
  }
  if (!ok) {
    Error_Msg("#IF, error in condition ");
    return;
  }
  C.answer_due = true;
  C.answer = result;
}

void Store_Item(If_Item item, const char* text, uint32_t length) {
  if (C.Hash_If_Item_Count >= 3) {
    Error_Text("#IF, too many parameters: ", text, length);
    C.answer_due = false;
    return;
  }
  if (item.kind == Item_Word || item.kind == Item_String) {
    // The line may go on after the text it came from (an expansion) is gone.
    char* copy = Scratch_Alloc(item.length + 1);
    if (!copy) return;
    for (uint32_t i = 0; i < item.length; ++i) copy[i] = item.text[i];
    item.text = copy;
  }
  C.Hash_If_Items[C.Hash_If_Item_Count++] = item;
  if (C.Hash_If_Item_Count == 3) Evaluate();
}

void If_Hash_Statement(const char* text, uint32_t length) {
  uint64_t value = 0;
  if (Equ_Find(text, length, &value) >= 0) {
    Store_Item({Item_Number, static_cast<uint32_t>(value), text, length}, text, length);
    return;
  }
  uint32_t kind = 0, code = 0;
  bool is_operator = If_Condition_Find(text, length, &kind, &code) == 0;
  if (!is_operator) {
    Eval_Result r = Eval_Value(text, length);
    if (r.status == 0) {
      Store_Item({Item_Number, static_cast<uint32_t>(r.value), text, length}, text, length);
      return;
    }
    Store_Item({Item_Word, 0, text, length}, text, length);
    return;
  }
  if (kind != 1) {
    Error_Text("#IF, can not use here: ", text, length);
    return;
  }
  Store_Item({Item_Operator, code, text, length}, text, length);
}

void Hash_If_String(const char* text, uint32_t length) {
  if (length < 2) {
    Error_Text("#IF, string error: ", text, length);
    return;
  }
  Store_Item({Item_String, 0, text + 1, length - 2}, text, length);
}

// An equate is defined from its definition on, in every pass alike (a
// command-line name from the start): a guard `#ifndef G` / `G equ 1` keeps
// its block in every pass, not only in the first.
bool Equ_Defined(const char* text, uint32_t length) {
  const int32_t i = Symbols.Equates.Find(text, length);  // asking is no use of the name
  return i >= 0 && Equ_Met_Now(i);
}
void Ifdef_Name(const char* text, uint32_t length) { Outcome(Equ_Defined(text, length)); }
void Ifndef_Name(const char* text, uint32_t length) { Outcome(!Equ_Defined(text, length)); }

bool Blank_Only(const char* text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i)
    if (text[i] != ' ' && text[i] != '\t') return false;
  return true;
}
void Ifb_Text(const char* text, uint32_t length) { Outcome(Blank_Only(text, length)); }
void Ifnb_Text(const char* text, uint32_t length) { Outcome(!Blank_Only(text, length)); }

// What #if_used asks of a name. A label or PROC is used when a statement
// other than its definition names it, and that statement is assembled
// because of more than the name's own use: a reference inside the block of
// `#if_used g` counts only while g is used. A pass records who names whom;
// at its end the names reachable from references outside such blocks are
// the used ones, and the next pass asks them (with any reference met
// further up in that pass): a library left out drops whole in one pass,
// whatever the order of its PROCs. An equate, import or structure member
// counts its uses so far (their definitions count none).

struct Used_Check {
  Used_Kind kind;
  bool used;  // the answer given
  int32_t index;
};

// The answers given in this pass: at its end each is asked again with what
// the whole pass saw, and one that would differ asks for another pass.
std::vector<Used_Check> Used_Checks;


void Close_Contexts(uint32_t depth) {
  while (!Uses.contexts.empty() && Uses.contexts.back().depth > depth) Uses.contexts.pop_back();
}

bool Reaches(uint64_t key) { return Uses.used.count(key) != 0; }

void Settle_Uses() {
  // The roots: names a statement outside the blocks named in this pass.
  const uint32_t root = Pass.Pass_Number | Used_Root;
  std::unordered_set<uint64_t> used;
  std::vector<uint64_t> work;
  for (int32_t i = 0; i <= Symbols.Labels.count; ++i)
    if (Symbols.Labels[i].used_pass == root) work.push_back(Used_Key(Used_Kind::Label, i));
  for (int32_t i = 0; i <= Proc_Last_Index(); ++i)
    if (Proc_Used_Pass(i) == root) work.push_back(Used_Key(Used_Kind::Proc, i));
  for (uint64_t k : work) used.insert(k);
  while (!work.empty()) {
    const uint64_t k = work.back();
    work.pop_back();
    auto it = Uses.by.find(k);
    if (it == Uses.by.end()) continue;
    for (uint64_t n : it->second)
      if (used.insert(n).second) work.push_back(n);
  }
  Uses.used.swap(used);
  Uses.used_pass = Pass.Pass_Number;
  Uses.by.clear();
}

// The answer for a found name in this pass.
bool Is_Used(Used_Kind kind, int32_t i) {
  switch (kind) {
    case Used_Kind::Equate: return Symbols.Equates[i].use_count != 0;
    case Used_Kind::Proc:
    case Used_Kind::Label: {
      const uint32_t seen = (kind == Used_Kind::Proc ? Proc_Used_Pass(i) : Symbols.Labels[i].used_pass) & ~Used_Root;
      if (seen == Pass.Pass_Number) return true;  // named further up in this pass
      if (Pass.Pass_Number > 1 && Uses.used_pass + 1 == Pass.Pass_Number) return Reaches(Used_Key(kind, i));
      return seen != 0 && seen + 1 >= Pass.Pass_Number;
    }
    case Used_Kind::Import: return Import_Func_At(i).use_count != 0;
    case Used_Kind::Member: return Strucs.Members[i].use_count != 0;
    case Used_Kind::Local_Label: return false;  // #if_used names no local label
  }
  return false;
}

// The kind and record of a name, found without counting a use; false when unknown.
bool Used_Find(const char* text, uint32_t length, Used_Kind* kind, int32_t* index) {
  int32_t i = -1;
  if ((i = Symbols.Equates.Find(text, length)) >= 0) {
    *kind = Used_Kind::Equate;
  } else if ((i = Proc_Index(text, length)) >= 0) {
    *kind = Used_Kind::Proc;
  } else if ((i = Symbols.Labels.Find(text, length)) >= 0) {
    *kind = Used_Kind::Label;
  } else if ((i = Import_Func_Find(text, length)) >= 0) {
    *kind = Used_Kind::Import;
  } else if ((i = Strucs.Members.Find(text, length)) >= 0) {
    *kind = Used_Kind::Member;
  } else {
    return false;
  }
  *index = i;
  return true;
}

void If_Used(const char* text, uint32_t length, bool used) {
  Used_Kind kind{};
  int32_t i = -1;
  if (!Used_Find(text, length, &kind, &i)) {
    if (Pass.Pass_Number > 1) Error_Text("#ifused symbol not found: ", text, length);
    Outcome(true);
    return;
  }
  const bool answer = Is_Used(kind, i);
  // An answer the rest of the pass can not change (an equate's, import's or
  // member's use seen stays) is not kept; nor is the same question asked again.
  const bool graph = kind == Used_Kind::Proc || kind == Used_Kind::Label;
  const bool settled = answer && !graph;
  const bool repeated = !Used_Checks.empty() && Used_Checks.back().kind == kind && Used_Checks.back().index == i &&
                        Used_Checks.back().used == answer;
  if (!settled && !repeated) Used_Checks.push_back({kind, answer, i});
  // What the block kept by `#if_used name` names counts while name is used.
  if (used && answer && graph) {
    Uses.contexts.push_back({C.Hash_If_Depth, Used_Key(kind, i)});
    }
  Outcome(answer == used);
}
void If_Used_Name(const char* text, uint32_t length) { If_Used(text, length, true); }
void If_Not_Used_Name(const char* text, uint32_t length) { If_Used(text, length, false); }

bool Opens_Level(const char* text, uint32_t length) {
  static const char* const openers[] = {"#if", "#ifdef", "#ifnb", "#ifb", "#ifndef", "#if_used", "#if_not_used"};
  for (const char* o : openers)
    if (Str_Equal_Lower(text, length, o, Str_Len(o))) return true;
  return false;
}

void Cond_Skip_Scan(const char* text, uint32_t length) {
  if (length == 0 || text[0] != '#') return;
  if (Opens_Level(text, length)) {
    Enter_Level();
  } else if (Str_Equal_Lower(text, length, "#else", 5)) {
    if (!Second_Else() && C.Hash_If_Skip_Depth >= C.Hash_If_Depth) Parser.Parser_Mode = 0;
  } else if (Str_Equal_Lower(text, length, "#endif", 6)) {
    if (C.Hash_If_Skip_Depth >= C.Hash_If_Depth) Parser.Parser_Mode = 0;
    if (C.Hash_If_Depth > 0) C.Hash_If_Depth -= 1;
    if (C.Hash_If_Depth == 0) C.Hash_If_Open = 0;
    Close_Contexts(C.Hash_If_Depth);
  }
}

const Mode_Handler Words[] = {
    {Mode_Hash_Ifdef, Ifdef_Name},     {Mode_Hash_Ifndef, Ifndef_Name},
    {Mode_Hash_Ifnb, Ifnb_Text},       {Mode_Hash_Ifb, Ifb_Text},
    {Mode_Hash_If_Used, If_Used_Name}, {Mode_Hash_If_Not_Used, If_Not_Used_Name},
    {Mode_Hash_If, If_Hash_Statement}, {Mode_Cond_Skip, Cond_Skip_Scan},
};
const Mode_Handler Brackets[] = {{Mode_Cond_Skip, Cond_Skip_Scan}};
const Mode_Handler Strings[] = {{Mode_Hash_If, Hash_If_String}};
// `<` compares in a #if; a skipped block is read raw until its #endif.
const Mode_Traits Traits[] = {
    {Mode_Hash_If, Scan_Angle_Plain, Line_End::Unfinished},
    {Mode_Cond_Skip, Scan_Angle_Plain, Line_End::Goes_On},
};

}  // namespace

extern const Mode_Table Cond_Mode_Table = {
    "conditional assembly", Words, sizeof Words / sizeof Words[0], Brackets, 1, Strings, 1,
    Traits,                 sizeof Traits / sizeof Traits[0]};

void Dir_Hash_If(const Keyword_Entry*) {
  C.Hash_If_Item_Count = 0;
  C.answer_due = false;
  Open_Level(Mode_Hash_If);
}
void Dir_Hash_Ifdef(const Keyword_Entry*) { Open_Level(Mode_Hash_Ifdef); }
void Dir_Hash_Ifndef(const Keyword_Entry*) { Open_Level(Mode_Hash_Ifndef); }
void Dir_Hash_Ifnb(const Keyword_Entry*) { Open_Level(Mode_Hash_Ifnb); }
void Dir_Hash_Ifb(const Keyword_Entry*) { Open_Level(Mode_Hash_Ifb); }
void Dir_Hash_If_Used(const Keyword_Entry*) { Open_Level(Mode_Hash_If_Used); }
void Dir_Hash_If_Not_Used(const Keyword_Entry*) { Open_Level(Mode_Hash_If_Not_Used); }

void Dir_Hash_Else(const Keyword_Entry*) {
  if (C.Hash_If_Open) {
    if (Second_Else()) return;
    Close_Contexts(C.Hash_If_Depth - 1);
    C.Hash_If_Skip_Depth = C.Hash_If_Depth;
    Parser.Parser_Mode = Mode_Cond_Skip;
    return;
  }
  Error_Msg("#ELSE without matching #IF ?");
  Diag.Stop_Flag += 1;
}

void Dir_Hash_Endif(const Keyword_Entry*) {
  if (!C.Hash_If_Open) {
    Error_Msg("#ENDIF without matching #IF ?");
    return;
  }
  C.Hash_If_Depth -= 1;
  if (C.Hash_If_Depth == 0) C.Hash_If_Open = 0;
  Close_Contexts(C.Hash_If_Depth);
  Parser.Parser_Mode = 0;
}

void Cond_Line_End() {
  if (Parser.Parser_Mode != Mode_Hash_If || C.Hash_If_Item_Count < 3) return;
  Parser.Parser_Mode = 0;
  if (C.answer_due) Outcome(C.answer);
  C.answer_due = false;
}

void Cond_File_Start() { C.file_depths.push_back(C.Hash_If_Depth); }

void Cond_File_End_Checks() {
  if (C.file_depths.empty()) return;
  uint32_t start = C.file_depths.back();
  C.file_depths.pop_back();
  // Levels may open in one file and close in another: only the main file's
  // end finds one still open.
  if (C.file_depths.empty() && C.Hash_If_Depth > start && !Diag.Stop_Flag)
    Error_Msg("#IF not closed, above this line. ");
}

void Cond_Pass_End() {
  Settle_Uses();
  for (const Used_Check& c : Used_Checks) {
    const bool graph = c.kind == Used_Kind::Proc || c.kind == Used_Kind::Label;
    if ((graph ? Reaches(Used_Key(c.kind, c.index)) : Is_Used(c.kind, c.index)) != c.used) {
      Pass.Change_Counter += 1;
      break;
    }
  }
  Used_Checks.clear();
}

void Cond_Reset_Pass() {
  C.Hash_If_Open = 0;
  C.Hash_If_Depth = 0;
  C.Hash_If_Skip_Depth = 0;
  C.Hash_If_Item_Count = 0;
  C.answer_due = false;
  C.file_depths.clear();
  Used_Checks.clear();
  Uses.contexts.clear();
  Uses.by.clear();
  if (Pass.Pass_Number <= 1) Uses = Use_Graph{};
}

void Cond_Reset() {
  C = Cond_State{};
  Used_Checks = {};
  Uses = Use_Graph{};
}
