// Assembling a file and the pass loop.
#include "app/assemble.h"

#include "app/modules.h"
#include "base/diag.h"
#include "base/options.h"
#include "base/platform/platform.h"
#include "base/text.h"
#include "lang/scanner.h"
#include "model/sections.h"
#include "model/symbols.h"
#include "output/listing.h"
#include "output/files.h"
#include "output/output.h"
#include "output/info_lists.h"

// Runs the passes over the input file and then writes the result. Each pass starts every module,
// parses the whole source and ends every module; a parse failure, a stop or any counted error ends
// the loop with -1. Once the minimum passes are done, further passes follow while the change
// counter is nonzero, then one settling pass for deferred reach checks or unmet uses, then one for
// a requested listing. After that the scanner buffers are released and the output and info lists
// are written.
int Assemble_Passes() {
  Pass.Pass_Number = 1;
  Diag.Include_Depth = -1;
  Sections.Section_Count = -1;
  char line[64];
  for (;;) {
    if (!Options.Quiet) {
      Str_Format(line, sizeof line, "\r\nAssembler  pass: %u", {Pass.Pass_Number});
      Print_Text(line);
    }
    Modules_Pass_Start();
    int parsed = Parse_Source_File(Input_File_Name());
    // Closed before the checks below, so a pass that fails still leaves its listing closed.
    Listing_Close();
    if (parsed != 0) return -1;
    if (Diag.Stop_Flag || Diag.Error_Count) return -1;
    if (Modules_Pass_End() != 0) return -1;
    if (Options.Info_Flags.info_sect) Info_Sections();

    Pass.Pass_Number += 1;
    // Pass_Number now names the next pass: with Min_Passes of 2, finishing pass 1 makes it 2, and
    // that pass runs without any of the checks below.
    if (Pass.Pass_Number <= Min_Passes) continue;
    if (Pass.Pass_Number > Max_Passes) {
      Error_Plain(" Too many passes limit!");  // the run's error: no line of its own
      return -1;
    }
    Section_Sizes_Changed();
    // A size change also clears Addresses_Settled, so the settling pass comes only after a layout
    // that stayed put.
    if (Pass.Change_Counter != 0) {
      Pass.Addresses_Settled = 0;
      continue;
    }
    if ((Pass.Range_Deferred || Symbols.Unmet_Uses) && !Pass.Addresses_Settled) {
      // The next pass repeats this one and reports what does not reach, and
      // each use of a name whose definition this pass skipped.
      Pass.Addresses_Settled = 1;
      continue;
    }
    // The list flag is cleared so the listing pass is asked for once; if that pass changes
    // nothing, the loop then reaches break.
    if (Options.Info_Flags.list) {
      Listing.Listing_Pass = 1;
      Listing.Listing_On = 1;
      Options.Info_Flags.list = 0;
      continue;
    }
    break;
  }
  Scanner_Release_Buffers();
  Output_Write();
  Info_Lists_Write();
  return Diag.Error_Count ? -1 : 0;  // a writer that failed
}

// Sets Pass.Exit_Code to 1 when the run's files could not be started, the tables could not be
// created, the passes failed or any error was counted. Run_Files_Finish is told of success only
// when the passes returned 0 and no error was counted. Modules_Free runs on every path, including
// after a failed start.
void Assemble_File() {
  char line[Name_Slot_Size + 64];
  if (!Options.Quiet) {
    Str_Format(line, sizeof line, "\r\nAssembling file: %s", {Input_File_Name()});
    Print_Text(line);
  }
  if (!Run_Files_Start()) {
    Pass.Exit_Code = 1;  // nothing assembled, nothing written
  } else if (Modules_Create() == 0) {
    Pass.Exit_Code = Assemble_Passes() == 0 ? 0 : 1;
    Run_Files_Finish(Pass.Exit_Code == 0 && Diag.Error_Count == 0);
    if (Diag.Error_Count) Pass.Exit_Code = 1;
  } else {
    Pass.Exit_Code = 1;
    Run_Files_Finish(false);
  }
  Modules_Free();
  if (!Options.Quiet) {
    // Printed even after a failure, with the counts that the last pass left.
    Str_Format(line, sizeof line, "\r\nAssembler lines: %u ", {Pass.Line_Counter});
    Print_Text(line);
    Str_Format(line, sizeof line, "\r\nOutput bytes   : %u ", {Output.Output_Byte_Count});
    Print_Text(line);
  }
}
