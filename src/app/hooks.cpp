// The hooks through which the lower layers reach the statements, the
// listing and the tables above them, bound once here; and the statement-end
// work of the directives that the scanner's hooks run (around each source
// file the scanner walks the module list).
#include "app/hooks.h"

#include "app/modules.h"
#include "base/diag.h"
#include "directives/cond_asm.h"
#include "directives/flow.h"
#include "directives/invoke.h"
#include "directives/macro.h"
#include "directives/proc.h"
#include "encode/opcodes.h"
#include "lang/dispatch.h"
#include "lang/keywords.h"
#include "lang/scanner.h"
#include "model/imports.h"
#include "model/symbols.h"
#include "output/listing.h"
#include "output/write_guard.h"

void Line_End_Hooks() {
  // Each hook runs with the statement's parser mode saved and restored.
  uint32_t mode = Parser.Parser_Mode;
  Data_Label_Line_End();
  if (Invoke_Pending()) {
    Invoke_Expand();
    Parser.Parser_Mode = mode;
  }
  if (Macro_Call_Pending()) {
    Macro_Expand();
    // A false #if opened in the expansion goes on skipping after it.
    if (Parser.Parser_Mode != Mode_Cond_Skip) Parser.Parser_Mode = mode;
  }
  if (If_Line_End_Pending()) {
    If_Line_End();
    Parser.Parser_Mode = mode;
  }
  Imports_Line_End();
  if (Lock_Watch_Phase == Lock_Checking) Lock_Line_End();
  Cond_Line_End();
}

// The lower layers' calls upward, bound here once.
const Symtab_Hooks Symtab_Hook = {
    .name_added = Odd_Name_Check,
    .register_name = Register_Named,
};

const Diag_Hooks Diag_Hook = {
    .listing_line = Listing_Line_Text,
    .macro_context = Macro_Error_Context,
};

const Scanner_Hooks Scanner_Hook = {
    .line_end = Line_End_Hooks,
    .file_start = Modules_File_Start,
    .file_end_checks = Modules_File_End_Checks,
    .macro_body_line = Macro_Body_Line_Advance,
    .listing_line = Listing_Line,
    .listing_bytes = Listing_Bytes,
    .listing_bytes_before_text = Listing_Bytes_Before_Text,
    .listing_text = Listing_Text,
    .read_allowed = Write_Guard_Read,
    .argument_comma = Macro_Arg_Comma,
};

const Statement_Hooks Statement_Hook = {
    .prologue_due = Proc_Prologue_Due,
    .epilogue = Proc_Epilogue,
    .macro_call_from_operand = Macro_Start_Call_From_Operand,
    .macro_call_from_statement = Macro_Start_Call_From_Statement,
    .lock_before_statement = Lock_Before_Statement,
    .listing_open = Listing_Open,
};
