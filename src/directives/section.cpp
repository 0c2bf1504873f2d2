// Section statements: `section 'name'`, the section classes and `min_size`.
#include "directives/section.h"

#include "base/diag.h"
#include "base/options.h"
#include "base/text.h"
#include "lang/dispatch.h"
#include "lang/expr.h"
#include "lang/operands.h"
#include "model/sections.h"

void Dir_Section(const Keyword_Entry*) {
  Params_Reset();
  Parser.Parser_Mode = Mode_Section_Name;
}

void Section_Name_Statement(const char* text, uint32_t length) {
  Parser.Parser_Mode = 0;
  if (length <= 2 || Str_Has_Nul(text, length)) {
    Error_Text("Section, expecting section name here: ", text, length);
    return;
  }
  // A name that exists selects its section, in every pass: only new names
  // make sections.
  if (Pass.Pass_Number == 1 && !Section_Exists(text + 1, length - 2)) Section_Create(text + 1, length - 2);
  else Section_Select(text + 1, length - 2);
}


void Dir_Class_Code(const Keyword_Entry*) {
  Section_Record* r = Section_Current_Record();
  if (!r || !Section_Set_Class(Class_Code, Code_Characteristics)) return;
  // Gaps in code read as NOP; code already emitted in this pass stays.
  Section_Set_Fill(*r, 0x90);
}

void Dir_Class_Data(const Keyword_Entry*) { Section_Set_Class(Class_Data, 0xC0000040); }
void Dir_Class_Bss(const Keyword_Entry*) { Section_Set_Class(Class_Bss, 0xC0000080); }
void Dir_Class_Imports(const Keyword_Entry*) { Section_Set_Class(Class_Imports, 0xC0000040); }
void Dir_Class_Rsrc(const Keyword_Entry*) { Section_Set_Class(Class_Rsrc, 0x50000040); }
void Dir_Class_Exports(const Keyword_Entry*) { Section_Set_Class(Class_Exports, 0x40000040); }
void Dir_Class_Relocs(const Keyword_Entry*) { Section_Set_Class(Class_Relocs, 0xC0000040); }

void Section_Min_Size(const char* text, uint32_t length) {
  Parser.Parser_Mode = 0;
  Eval_Result r = Eval_Value(text, length);
  if (r.status == 0) {
    if (Section_Record* rec = Section_Current_Record()) rec->min_value = static_cast<uint32_t>(r.value);
    return;
  }
  if (Pass.Pass_Number != 1) Error_Text("Unknown parameter: ", text, length);
}

// ---- Parser modes of the section statements ---------------------------------------

namespace {
const Mode_Handler Section_Words[] = {{Mode_Min_Size, Section_Min_Size}};
const Mode_Handler Section_Strings[] = {{Mode_Section_Name, Section_Name_Statement}};
}  // namespace
extern const Mode_Table Section_Mode_Table = {"sections", Section_Words, 1, nullptr, 0, Section_Strings, 1};

