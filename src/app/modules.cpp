// The stateful modules and the walks over them.
#include "app/modules.h"

#include "app/driver.h"
#include "base/diag.h"
#include "base/lookup_tape.h"
#include "base/options.h"
#include "base/platform/platform.h"
#include "base/scratch.h"
#include "base/shortcuts.h"
#include "base/text.h"
#include "directives/assembly_time.h"
#include "directives/cond_asm.h"
#include "directives/fill.h"
#include "directives/flow.h"
#include "directives/include.h"
#include "directives/invoke.h"
#include "directives/macro.h"
#include "directives/proc.h"
#include "directives/resource.h"
#include "directives/struc.h"
#include "encode/bits.h"
#include "encode/branch.h"
#include "encode/opcodes.h"
#include "encode/reach.h"
#include "encode_ext/sse.h"
#include "encode_ext/x87.h"
#include "lang/dispatch.h"
#include "lang/expr.h"
#include "lang/file_tables.h"
#include "lang/keywords.h"
#include "lang/scanner.h"
#include "model/imports.h"
#include "model/operand.h"
#include "model/proc.h"
#include "model/relocs.h"
#include "model/resource.h"
#include "model/sections.h"
#include "model/struc.h"
#include "model/symbols.h"
#include "model/textequ.h"
#include "output/files.h"
#include "output/listing.h"
#include "output/output.h"
#include "output/pe_image.h"

namespace {

// The steps that belong to no module's own file: state that every layer
// reads (the pass counters, the command line's settings), and the modules'
// calls that take an argument or report a failure here.

void Counters_Pass_Start() {
  Pass.Change_Counter = 0;
  Pass.Range_Deferred = 0;
  Pass.Line_Counter = 0;
  Diag.Stop_Flag = 0;
  Rnd.Rnd_Seed = 181;
}
void Counters_Reset() {
  Pass = Pass_State{};
  Diag = Diag_State{};
  Rnd = Rnd_State{};
}

void Command_Line_Reset() {
  Options = Options_State{};
  Driver = Driver_State{};
  Shortcuts = Shortcut_State{};
}

// A pass after one that changed nothing (the listing, the report of what
// does not reach) repeats it: its branches read what that one read.
void Reach_Start() { Reach_Pass_Start(Pass.Pass_Number > Min_Passes && Pass.Change_Counter == 0); }

void Tape_Start() { Tape_Pass_Start(Pass.Pass_Number); }

void Listing_Start() {
  Listing_Pass_Start();
  Listing_Open();
}

void Operands_Pass_Start() {
  Params.pending_length = 0;
  Params.pending_name = nullptr;
  Operands.Params_Depth = 0;
}
void Operands_Reset() {
  Params = Params_Context{};
  Operands = Operand_State{};
}

void Expr_Reset() { Expr = Expr_State{}; }

void Parser_Pass_Start() {
  Parser.Parse_Depth = 0;
  Parser.Parser_Mode = 0;
  Parser.Comment_Depth = 0;
  Parser.Code_Mode = Code_32;
}
void Parser_Reset() { Parser = Parser_State{}; }

void Tables_Free() {
  File_Table_Free();
  Line_Table_Free();
}

void Keywords_Reset() { Keywords = Keyword_State{}; }

int Sections_Create() {
  Section_Table_Reset(Options.Output_Format);
  return 0;
}
void Sections_Pass_Start() {
  Section_Pass_Start();
  Section_Refill_Buffers();
}
int Sections_Pass_End() {
  Section_Save_Current();
  return 0;
}
void Sections_Reset() { Sections = Section_State{}; }

// A table that could not be created: the run stops, with `message`.
int Not_Created(const char* message) {
  Print_Err(message);
  Diag.Error_Count += 1;
  return -1;
}

int Labels_Create() {
  return Label_Table_Create() == 0 ? 0 : Not_Created("\r\n**Error** LABEL, can not create the label table\r\n");
}
void Labels_Pass_Start() {
  Data_Label_Break();
  Unmet_Pass_Start();
}
int Labels_Pass_End() {
  Unmet_Uses_Count();
  return 0;
}
// The equates live from the command line on (the driver creates them).
void Symbols_Reset() {
  Equ_Table_Free();
  Symbols = Symbol_State{};
}

int Relocs_Pass_End() {
  Reloc_Pass_End();
  return 0;
}
void Relocs_Reset() {
  Relocs = Reloc_State{};
  Reloc_Reset_Pass();
}

void Imports_Reset() { Imports = Import_State{}; }

int Output_Create() {
  Output_File_Start();
  return 0;
}
void Output_Reset() { Pe_Image = Pe_Image_State{}; }

int Procs_Create() {
  Proc_Table_Init();
  return 0;
}
void Procs_Reset() { Procs = Proc_State{}; }

int Strucs_Create() {
  return Struc_Tables_Create() == 0 ? 0 : Not_Created("\r\n**Error** STRUC, can not create the structure tables\r\n");
}
void Strucs_Reset() {
  Strucs = Struc_State{};
  Struc_Skip = false;
}

int Cond_End() {
  Cond_Pass_End();
  return 0;
}

int Resources_Create() {
  Resource_Table_Init();
  return 0;
}

void Text_Equs_Reset() { Text_Equs = Text_Equ_State{}; }

int Dispatch_Create() {
  Keyword_Table_Fill();
  Register_Table_Fill();
  Word_Dispatch_Build();
  Bracket_Dispatch_Build();
  return 0;
}

// What one statement's families keep between its words.
void Statement_Fields_Reset() {
  Bits = Bits_State{};
  Sse = Sse_State{};
  X87 = X87_State{};
  Branch_Reset();
  Assembly_Time_Reset();
  Fill_Reset();
  Include_Reset();
}

}  // namespace

// The order is the order of creation, and the order of the other steps
// where one reads what another leaves: the branch notes are read before the
// counters of the pass before are cleared and before the sections move, the
// counters start a pass before anything can report, the sections close
// before the relocations beyond them are dropped and before the output adds
// its import thunks, and the file-end checks report run-time blocks, PROCs,
// structures, macro bodies, #if levels and resource blocks in that order.
const Module_Row Modules[] = {
    {.name = "branch reach", .pass_start = Reach_Start, .free = Reach_Free},
    {.name = "pass counters", .pass_start = Counters_Pass_Start, .reset = Counters_Reset},
    {.name = "command line", .reset = Command_Line_Reset},
    {.name = "scratch texts", .pass_start = Scratch_Reset, .free = Scratch_Free_All},
    {.name = "lookup tape", .pass_start = Tape_Start, .free = Tape_Reset},
    {.name = "listing", .pass_start = Listing_Start, .reset = Listing_Reset},
    {.name = "operands", .pass_start = Operands_Pass_Start, .reset = Operands_Reset},
    {.name = "expressions", .reset = Expr_Reset},
    {.name = "parser", .pass_start = Parser_Pass_Start, .reset = Parser_Reset},
    {.name = "scanner", .pass_start = Expansion_Reset_Pass, .free = Scanner_Release_Buffers, .reset = Scanner_Reset},
    {.name = "file and line tables", .pass_start = Tables_Reset_Pass, .free = Tables_Free},
    {.name = "registers", .create = Register_Table_Create, .free = Register_Table_Free},
    {.name = "keywords", .create = Keyword_Table_Create, .free = Keyword_Table_Free, .reset = Keywords_Reset},
    {.name = "sections", .create = Sections_Create, .pass_start = Sections_Pass_Start, .pass_end = Sections_Pass_End,
     .free = Section_Buffers_Free, .reset = Sections_Reset},
    {.name = "labels and equates", .create = Labels_Create, .pass_start = Labels_Pass_Start,
     .pass_end = Labels_Pass_End, .free = Label_Table_Free, .reset = Symbols_Reset},
    {.name = "relocations", .create = Reloc_Table_Create, .pass_start = Reloc_Reset_Pass, .pass_end = Relocs_Pass_End,
     .free = Reloc_Table_Free, .reset = Relocs_Reset},
    {.name = "imports and exports", .create = Import_Tables_Create, .pass_start = Imports_Reset_Pass,
     .file_start = Import_Func_Current_Reset, .free = Import_Tables_Free, .reset = Imports_Reset},
    {.name = "output", .create = Output_Create, .pass_end = Output_Post_Pass, .reset = Output_Reset},
    {.name = "run's files", .reset = Run_Files_Reset},
    {.name = "run-time blocks", .pass_start = Flow_Reset_Pass, .file_end_checks = Flow_File_End_Checks,
     .reset = Flow_Reset_Pass},
    {.name = "invoke", .pass_start = Invoke_Reset_Pass, .reset = Invoke_Reset_Pass},
    {.name = "lock", .pass_start = Lock_Reset, .reset = Lock_Reset},
    {.name = "procs", .create = Procs_Create, .pass_start = Proc_Reset_Pass, .file_start = Proc_File_Start,
     .file_end_checks = Proc_File_End_Checks, .free = Proc_Table_Free, .reset = Procs_Reset},
    {.name = "structures", .create = Strucs_Create, .file_start = Struc_File_Start,
     .file_end_checks = Struc_File_End_Checks, .free = Struc_Tables_Free, .reset = Strucs_Reset},
    {.name = "macros", .pass_start = Macro_Reset_Pass, .file_end_checks = Macro_File_End_Checks,
     .free = Macro_Table_Free, .reset = Macro_Reset},
    {.name = "conditional assembly", .pass_start = Cond_Reset_Pass, .file_start = Cond_File_Start,
     .file_end_checks = Cond_File_End_Checks, .pass_end = Cond_End, .reset = Cond_Reset},
    {.name = "resources", .create = Resources_Create, .pass_start = Resource_Reset_Pass,
     .file_end_checks = Resource_File_End_Checks, .free = Resource_Table_Free},
    {.name = "text equates", .create = Text_Equ_Table_Init, .pass_start = Text_Equ_Reset_Pass,
     .free = Text_Equ_Table_Free, .reset = Text_Equs_Reset},
    {.name = "statement dispatch", .create = Dispatch_Create},
    {.name = "statement fields", .reset = Statement_Fields_Reset},
};
const uint32_t Module_Count = sizeof Modules / sizeof Modules[0];

int Modules_Create() {
  for (const Module_Row& m : Modules)
    if (m.create && m.create() != 0) return -1;
  return 0;
}

void Modules_Pass_Start() {
  for (const Module_Row& m : Modules)
    if (m.pass_start) m.pass_start();
}

void Modules_File_Start() {
  for (const Module_Row& m : Modules)
    if (m.file_start) m.file_start();
}

void Modules_File_End_Checks() {
  for (const Module_Row& m : Modules)
    if (m.file_end_checks) m.file_end_checks();
}

int Modules_Pass_End() {
  for (const Module_Row& m : Modules)
    if (m.pass_end && m.pass_end() != 0) return -1;
  return 0;
}

void Modules_Free() {
  for (uint32_t i = Module_Count; i-- > 0;)
    if (Modules[i].free) Modules[i].free();
}

void Modules_Reset() {
  Modules_Free();
  for (const Module_Row& m : Modules)
    if (m.reset) m.reset();
}
