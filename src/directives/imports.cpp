// Linkage declarations: import_dll, import_lib, import, extern, export,
// alias and entry.
#include "directives/imports.h"

#include <algorithm>

#include "base/diag.h"
#include "base/options.h"
#include "base/text.h"
#include "lang/dispatch.h"
#include "lang/expr.h"
#include "lang/parser_modes.h"
#include "model/formats.h"
#include "model/proc.h"
#include "model/sections.h"
#include "model/struc.h"
#include "model/symbols.h"

namespace {

// A format that links names as symbols only (ELF, Mach-O) has no slot for a
// DLL import (a jump through the slot a loader fills): its thunk would jump
// through the function's own first bytes; `extern` says what is meant. COFF
// and OMF objects go to Windows linkers, where an import's alias
// (`__imp__f`) names its slot.
constexpr const char* Msg_Use_Extern = "IMPORT, this object format links by name, use extern: ";

void Copy_Name(char* destination, const char* text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) destination[i] = text[i];
  destination[length] = 0;
}

bool Name_Fits(const char* message, const char* text, uint32_t length) {
  if (length < Import_Name_Size && !Str_Has_Nul(text, length)) return true;
  Error_Text(message, text, length);
  return false;
}

struct Export_Target_Of {
  uint32_t kind = Export_Of_Proc;
  int32_t index = -1;
  uint32_t member_bytes = 0;
};

// A target's address and section: a PROC first, then a label or label.member.
bool Find_Target(const char* text, uint32_t length, uint32_t* address, uint32_t* section,
                 Export_Target_Of* of = nullptr) {
  if (Proc_Address(text, length, address, section)) {
    if (of) of->index = Proc_Find(text, length, 0);
    return true;
  }
  Label_Hit hit;
  int32_t i = Label_Find_Any(text, length, 0, &hit);
  if (i < 0) return false;
  const int32_t label = hit.index >= 0 ? hit.index : i;
  *address = hit.address;
  *section = Symbols.Labels[label].section;
  if (of) {
    of->index = label;
    const auto base = static_cast<uint32_t>(Symbols.Labels.Name_Length(label));
    const bool member = base != length;
    of->kind = member ? Export_Of_Member : Export_Of_Label;
    of->member_bytes = 0;
    if (member) {
      const uint32_t bytes = Struc_Member_Bytes(Symbols.Labels[label].structure, text + base, length - base);
      of->member_bytes = bytes ? bytes : hit.data_type / 8;
    }
  }
  return true;
}

void Import_Dll_Name(const char* text, uint32_t length, uint32_t kind) {
  Parser.Parser_Mode = 0;
  if (Pass.Pass_Number != 1) return;
  if (!Name_Fits("IMPORT, name too long: ", text, length)) return;
  if (kind == Dll_Kind_Dll && Current_Format().links_by_name) {
    Error_Text(Msg_Use_Extern, text, length);
    return;
  }
  Import_Dll_Create(text, length, kind);
}

void Dll_Word(const char* text, uint32_t length) { Import_Dll_Name(text, length, Dll_Kind_Dll); }
void Lib_Word(const char* text, uint32_t length) { Import_Dll_Name(text, length, Dll_Kind_Lib); }

// Two library records of one name (a DLL may be named again) are one place
// to import from; names of DLLs do not differ by case.
bool Same_Library(uint32_t a, uint32_t b) {
  if (a == b) return true;
  const Import_Dll_Record* d = Imports.Dlls;
  const int32_t last = Imports.Import_Dll_Count;
  if (static_cast<int32_t>(a) > last || static_cast<int32_t>(b) > last) return false;
  return d[a].kind == d[b].kind && Str_Equal_NoCase(d[a].name, d[a].name_length, d[b].name, d[b].name_length);
}

// A label (a PROC's local one too), equate, PROC, structure or macro of that name.
bool Defined_Here(const char* text, uint32_t length) {
  return Name_Kind_Taken(text, length, Name_Label | Name_Equate | Name_Proc | Name_Local | Name_Struc | Name_Macro);
}

void Import_Func_Name(const char* text, uint32_t length) {
  Parser.Parser_Mode = 0;
  Import_State& im = Imports;
  if (Pass.Pass_Number != 1) {
    im.Import_Func_Current = Import_Func_Find(text, length);
    return;
  }
  if (!Name_Fits("IMPORT, name too long: ", text, length)) return;
  if (im.Current_Kind == 0 && Current_Format().links_by_name) {
    Error_Text(Msg_Use_Extern, text, length);
    return;
  }
  // An image has no DLL to take the name from: its slot would stay unfilled.
  if (im.Current_Kind == 0 && im.Import_Dll_Count < 0 && Output_Is_Image()) {
    Error_Text("IMPORT, no DLL declared for: ", text, length);
    return;
  }
  if (Defined_Here(text, length)) {
    Error_Text("LABEL, is already defined: ", text, length);
    return;
  }
  // The same name again from the same place stays one import; from another
  // DLL (or once external, once imported) it is refused.
  const int32_t known = Import_Func_Find(text, length);
  if (known >= 0) {
    const Import_Function_Record& f = im.Funcs[known];
    if (!Same_Library(f.library, im.Current_Library) || f.external != im.Current_Kind) {
      Error_Text("IMPORT, is declared under another DLL: ", text, length);
      return;
    }
    im.Import_Func_Current = known;
    return;
  }
  Import_Func_Create(text, length, im.Current_Library, im.Current_Kind);
}

void Export_Target(const char* text, uint32_t length) {
  Parser.Parser_Mode = 0;
  uint32_t address = 0, section = 0;
  Export_Target_Of of;
  if (length >= Import_Name_Size || !Find_Target(text, length, &address, &section, &of)) {
    if (Pass.Pass_Number != 1) Error_Text("Export, unknown target: ", text, length);
    return;
  }
  const int32_t e = Export_Create(text, length, address, section);
  if (e < 0) return;
  Export_Record& r = Imports.Exports[e];
  r.target_kind = of.kind;
  r.target = of.index;
  r.member_bytes = of.member_bytes;
}

void Alias_Apply(const char* name, uint32_t length, const char* token, uint32_t token_length) {
  Parser.Parser_Mode = 0;
  if (!Name_Fits("ALIAS, name too long: ", token, token_length)) return;
  Import_State& im = Imports;
  if (im.Import_Func_Current >= 0) {
    Import_Function_Record& f = im.Funcs[im.Import_Func_Current];
    Copy_Name(f.alias, name, length);
    f.alias_length = length;
    return;
  }
  if (im.Export_Current >= 0) {
    Export_Record& e = im.Exports[im.Export_Current];
    Copy_Name(e.alias, name, length);
    e.alias_length = length;
    return;
  }
  Section_State& s = Sections;
  if (s.Statement_Section >= 0 && s.Statement_Section <= s.Section_Count) {
    if (length >= Section_Name_Size) {
      Error_Text("Section, name too long: ", token, token_length);
      return;
    }
    Section_Record& r = s.Section_Table[s.Statement_Section];
    Copy_Name(r.output_name, name, length);
    r.output_name_length = length;
    return;
  }
  if (Pass.Pass_Number != 1) Error_Text("Orphan ALIAS: ", token, token_length);
}

void Alias_Word(const char* text, uint32_t length) { Alias_Apply(text, length, text, length); }

void Alias_String(const char* text, uint32_t length) {
  if (length <= 2) {
    Parser.Parser_Mode = 0;
    Error_Text("ALIAS, empty string? : ", text, length);
    return;
  }
  Alias_Apply(text + 1, length - 2, text, length);
}

void Entry_Symbol(const char* text, uint32_t length) {
  Parser.Parser_Mode = 0;
  Entry_Record& e = Imports.Entry;
  uint32_t kept = length < Import_Name_Size ? length : Import_Name_Size - 1;
  Copy_Name(e.name, text, kept);
  e.name_length = kept;
  Label_Hit hit;
  int32_t i = Label_Find_Any(text, length, 0, &hit);
  uint32_t address = 0, section = 0;
  if (i >= 0) {
    e.value = hit.address;
    e.section = static_cast<int32_t>(Symbols.Labels[hit.index >= 0 ? hit.index : i].section);
  } else if (Proc_Address(text, length, &address, &section)) {
    e.value = address;
    e.section = static_cast<int32_t>(section);
  } else {
    Eval_Result r = Eval_Value(text, length);
    if (r.status != 0) {
      if (Pass.Pass_Number != 1) Error_Text("Entry, unknown symbol: ", text, length);
      return;
    }
    e.value = r.value;
    e.section = -1;
  }
  e.set = 1;
}

const Mode_Handler Import_Words[] = {
    {Mode_Import_Dll_Name, Dll_Word},       {Mode_Import_Lib_Name, Lib_Word},
    {Mode_Import_Func_Name, Import_Func_Name}, {Mode_Export_Target, Export_Target},
    {Mode_Alias_String, Alias_Word},        {Mode_Entry_Symbol, Entry_Symbol},
};
const Mode_Handler Import_Strings[] = {{Mode_Alias_String, Alias_String}};

}  // namespace

extern const Mode_Table Import_Mode_Table = {"imports", Import_Words, 6, nullptr, 0, Import_Strings, 1};

int32_t Import_Dll_Create(const char* name, uint32_t length, uint32_t kind) {
  Import_State& im = Imports;
  if (im.Import_Dll_Count + 1 >= static_cast<int32_t>(Import_Dll_Max)) {
    Error_Text("Can not create more DLL imports ", name, length);
    Diag.Stop_Flag += 1;
    return -1;
  }
  int32_t index = ++im.Import_Dll_Count;
  Import_Dll_Record& d = im.Dlls[index];
  d = Import_Dll_Record{};
  Copy_Name(d.name, name, length);
  d.name_length = length;
  d.kind = kind;
  im.Current_Library = static_cast<uint32_t>(index);
  im.Current_Kind = kind == Dll_Kind_Lib ? 1 : 0;
  return index;
}

int32_t Import_Func_Create(const char* name, uint32_t length, uint32_t library, uint32_t external) {
  Import_State& im = Imports;
  int32_t index = im.Funcs.Add(name, length, Symbol_Hash(name, length));
  if (index < 0) {
    Error_Text("Can not create more import functions ", name, length);
    return -1;
  }
  Import_Function_Record& f = im.Funcs[index];
  f.library = library;
  f.external = external;
  f.convention = Parser.Code_Mode == Code_64 ? 5 : 0;
  f.arg_count = -1;
  im.Import_Func_Current = index;
  return index;
}

// ---- Keyword handlers ---------------------------------------------------------------
// None of them resets the statement context: an alias or convention later on
// the line still sees the name this line declared.

void Dir_Import_Dll(const Keyword_Entry*) { Parser.Parser_Mode = Mode_Import_Dll_Name; }
void Dir_Import_Lib(const Keyword_Entry*) { Parser.Parser_Mode = Mode_Import_Lib_Name; }
void Dir_Import_Func(const Keyword_Entry*) { Parser.Parser_Mode = Mode_Import_Func_Name; }
void Dir_Extern(const Keyword_Entry*) {
  Imports.Current_Library = 0;
  Imports.Current_Kind = 1;
  Parser.Parser_Mode = Mode_Import_Func_Name;
}
void Dir_Export(const Keyword_Entry*) { Parser.Parser_Mode = Mode_Export_Target; }
void Dir_Alias(const Keyword_Entry*) { Parser.Parser_Mode = Mode_Alias_String; }
void Dir_Entry(const Keyword_Entry*) { Parser.Parser_Mode = Mode_Entry_Symbol; }
