// Statement dispatch: the first word of a statement is classified by
// Statement_Start; every later token goes by Parser_Mode to the handler that a
// family registered for that mode.
#pragma once
#include <cstdint>

#include "lang/parser_modes.h"

struct Keyword_Entry;
struct Short_Keyword;

using Token_Handler = void (*)(const char* text, uint32_t length);

struct Mode_Handler {
  uint32_t mode;
  Token_Handler handler;
};

// What the end of a statement's line does in a parser mode.
enum class Line_End : uint8_t {
  Unfinished,  // the statement wanted more: "Unfinished instruction or statement"; a new one follows
  Ends,        // the statement is whole: a new one follows
  Goes_On,     // the mode reads on in the next line, with the operands cleared
  Settled,     // nothing more: the mode stays as it was set
  Family,      // the family's Line_End_Handler does its work and says which of the above
};
// A family's own work at the line end of one of its modes; next_line is where
// the next line starts.
using Line_End_Handler = Line_End (*)(const char* next_line);

// Scan flags of a parser mode: what the scanner does differently there.
enum : uint8_t {
  Scan_Angle_Plain = 1,      // `<` starts a plain word, not a <..> text
  Scan_Brace_Plain = 2,      // `{` starts a plain word, not a {..} text
  Scan_Backslash_Plain = 4,  // a backslash starts a plain word (a path), not a line continuation
  Scan_Argument_Commas = 8,  // a macro call's arguments: every comma counts, in text read in place of a word too
  Scan_List_First = 16,      // the line is listed before its line-end work (an included file's lines follow it)
};

// How a mode scans and ends its lines. A mode no family describes has no scan
// flags and its line end is Unfinished.
struct Mode_Traits {
  uint32_t mode;
  uint8_t scan;                            // Scan_ flags
  Line_End line_end;
  Line_End_Handler at_line_end = nullptr;  // given exactly when line_end is Family
};

// The (mode, handler) pairs that one family registers for words, [..] texts
// and quoted strings, and how its modes scan and end their lines. Every family
// table is listed in app/dispatch_registry.cpp.
struct Mode_Table {
  const char* family;
  const Mode_Handler* words;
  uint32_t word_count;
  const Mode_Handler* brackets;
  uint32_t bracket_count;
  const Mode_Handler* strings;
  uint32_t string_count;
  const Mode_Traits* traits = nullptr;
  uint32_t trait_count = 0;
};

// One byte per parser mode, built with the dispatch tables: the mode's scan
// flags, and its line end in the top three bits.
constexpr uint8_t Mode_Line_End_Shift = 5;
inline Line_End Mode_Line_End_Of(uint8_t flags) { return static_cast<Line_End>(flags >> Mode_Line_End_Shift); }

extern const Mode_Table* const Family_Mode_Tables[];
extern const uint32_t Family_Mode_Table_Count;

struct Parser_State {
  uint32_t Parser_Mode = 0;
  uint32_t Code_Mode = 1;  // 0 = 16-bit, 1 = 32-bit, 2 = 64-bit code
  uint32_t Parse_Depth = 0;
  uint32_t Bom_Seen = 0;
  uint32_t Comment_Depth = 0;
  // The text equate whose text is being read at a statement's start (length
  // 0: none), for the pending name it gives (Params.pending_define).
  const char* Statement_Define = nullptr;
  uint32_t Statement_Define_Length = 0;
  Token_Handler Word_Dispatch_Table[Parser_Mode_Slots] = {};
  Token_Handler Bracket_Dispatch_Table[Parser_Mode_Slots] = {};
  Token_Handler String_Dispatch_Table[Parser_Mode_Slots] = {};
  uint8_t Mode_Flags[Parser_Mode_Slots] = {};
  Line_End_Handler Line_End_Table[Parser_Mode_Slots] = {};
};
extern Parser_State Parser;

enum Code_Mode_Code : uint32_t { Code_16 = 0, Code_32 = 1, Code_64 = 2 };

// Builds the word and string tables and the per-mode flags.
void Word_Dispatch_Build();
void Bracket_Dispatch_Build();
// The mode's flags byte (none past the table).
inline uint8_t Mode_Flags_Of(uint32_t mode) { return mode < Parser_Mode_Slots ? Parser.Mode_Flags[mode] : 0; }

void Token_Word(const char* text, uint32_t length);
void Token_String(const char* text, uint32_t length);
void Token_Bracket(const char* text, uint32_t length);
void Statement_Start(const char* text, uint32_t length);
void Bracket_Statement_Start(const char* text, uint32_t length);
int Word_Dispatch(const char* text, uint32_t length);
int Bracket_Dispatch(const char* text, uint32_t length);
void Line_First_Code(uint32_t kind);
// `name = value`: the name pending, the value follows.
void Asign_Start(const char* text, uint32_t length);
// An `equ` or `=` whose pending name is a text equate's text: reported, and
// the statement is skipped (true).
bool Equate_Name_From_Define();

// Runs the word as an operand-modifier keyword when it is one (true).
bool Run_Modifier(const char* text, uint32_t length);
// After "<keyword>: not implemented": ignore the rest of the statement.
void Not_Implemented_Skip_Statement();

// Generic keyword handlers.
void Set_Parser_Mode(const Keyword_Entry* keyword);
void Use16(const Keyword_Entry* keyword);
void Use32(const Keyword_Entry* keyword);
void Use64(const Keyword_Entry* keyword);
void Emit_Prefix_Byte(const Short_Keyword* keyword);
void Mod_Kw_Flag(const Short_Keyword* keyword);

// What statement dispatch, the operand parser and the encoders reach in the
// statements above them, bound by the driver (app/hooks.cpp).
struct Statement_Hooks {
  void (*prologue_due)();  // the first code of a PROC body: its prologue
  void (*epilogue)();      // `ret` inside a PROC
  // A macro's name where an operand, a statement or an equate value stands
  // starts its call (true); the call expands at the line end.
  bool (*macro_call_from_operand)(const char* text, uint32_t length);
  bool (*macro_call_from_statement)(const char* text, uint32_t length);
  // `lock` watches the statement after it (encode/opcodes.cpp).
  void (*lock_before_statement)(const char* text, uint32_t length, bool keyword);
  void (*listing_open)();  // `option list_on`: this pass's listing file
};
extern const Statement_Hooks Statement_Hook;

// Where the `lock` watch stands: the statement after a `lock` is checked
// (Statement_Hook.lock_before_statement) only while it is not idle.
enum : uint8_t { Lock_Idle = 0, Lock_Awaiting = 1, Lock_Checking = 2 };
extern uint8_t Lock_Watch_Phase;
