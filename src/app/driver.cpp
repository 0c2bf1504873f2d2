// Driver.
#include "app/driver.h"

#include "base/shortcuts.h"

#include "app/assemble.h"
#include "app/modules.h"
#include "app/cmdline.h"
#include "base/diag.h"
#include "base/platform/platform.h"
#include "base/text.h"
#include "model/symbols.h"

// Runs one whole invocation. Main_Driver resets every module, joins argv into
// Driver.Command_Line_Text and has the command line split into Options. It then prints the banner
// and either the help pages, a missing-name error, or the assembly of the file, and finally prints
// the timing. The equate table is set up before the split, because matched options and -d create
// equates. When any help page prints, nothing is assembled. The exit code is 1 when assembly
// failed, any error was counted, a name was missing or the command line had an error.
Driver_State Driver;

namespace {

constexpr Date_Time_Record Build_Date_Record = {2016, 7, 0, 1, 23, 55, 29, 0};

const char Help_Usage_Text[] =
    "\r\nUsage: qrn_asm [-options] <input_filename> <output_filename> \r\n\r\n Help Options are:\r\n"
    "-----------------------\r\n-h             --> help page (all) \r\n-h1,2,3,4      --> help page: 1,2,3,4 \r\n";

const char Help_Page_1_Text[] =
    "\r\n1.Format options are:\r\n--------------------------\r\n-pe32        --> generate 32 bit PE\r\n"
    "-pe64        --> generate 64 bit PE\r\n  -dll       --> set DLL characteristics\r\n"
    "-binary      --> generate plain binary (16/32/64) (default)\r\n"
    "-omf32       --> generate OMF    32bit object file\r\n"
    "-coff        --> generate COFF   32bit object file (MS)\r\n"
    "-coff64      --> generate COFF   64bit object file (MS)\r\n"
    "-elf32       --> generate ELF    32bit object file\r\n"
    "-elf64       --> generate ELF    64bit object file\r\n"
    "-mac32       --> generate Mach-O 32bit object file\r\n";

const char Help_Page_2_Text[] =
    "\r\n2.PE sub-systems are:\r\n-------------------------\r\n  -gui (default)\r\n  -console\r\n  -native\r\n"
    "  -efi_boot, efi_app, efi_run, efi_rom\r\n  -xbox\r\n";

const char Help_Page_3_Text[] =
    "\r\n3.Other options are:\r\n-------------------------\r\n"
    "-q            --> be quiet, show only error messages\r\n"
    "-d equ_name   --> define equ_name = 1\r\n"
    "-size         --> optimize output for size\r\n"
    "-list         --> generate listing\r\n"
    "-list_pass    --> generate listing for each pass\r\n"
    "-dbg          --> generate debug info\r\n"
    "-bench        --> benchmark parser lines/s\r\n";

const char Help_Page_4_Text[] =
    "\r\n4.Info options are:\r\n-----------------------\r\n"
    "-info         --> generate Ollydbg info (labels and PROCs)\r\n"
    "-info_proc    --> generate a list of all PROCs\r\n"
    "-info_stru    --> generate a list of all STRUCs\r\n"
    "-info_equ     --> generate a list of all EQUs\r\n"
    "-info_enum    --> generate a list of all ENUM items\r\n"
    "-info_files   --> generate a list of include files and groups in RadASM format\r\n"
    "-info_sect    --> generate a list of sections layout\r\n"
    "-info_reloc   --> generate a list of relocations\r\n"
    "-info_tkn     --> generate a list of known opcodes and directives\r\n"
    "-info_all     --> generate all above infos\r\n";

// Joins the arguments with blanks. An argument that starts with a quote
// carries its own quotes, as a script may pass `"my file.asm"`: they only
// group its characters, as on a command line, and are dropped. Elsewhere a
// quote is an ordinary character (a file named q"x.asm). An argument that
// holds a blank is quoted once, so that the splitter keeps it whole; a quote
// inside it would end it there, so such an argument is refused.
bool Join_Arguments(int argc, char** argv) {
  char* text = Driver.Command_Line_Text;
  uint32_t used = 0;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    const uint32_t n = Str_Len(a);
    // A leading quote turns every quote in the argument into a grouping mark, and all of them are
    // skipped, not only the outer pair.
    const bool own_quotes = a[0] == '"';
    uint32_t kept = 0;
    bool blank = false, quote = false;
    // A first count: kept is the length without the skipped quotes. For "my file.asm" given with
    // its quotes, n is 13, kept is 11, blank is set and quote is not.
    for (uint32_t k = 0; k < n; ++k) {
      if (a[k] == '"') {
        if (own_quotes) continue;
        quote = true;
      }
      kept += 1;
      if (a[k] == ' ') blank = true;
    }
    if (blank && quote) {
      Options.Cmd_Error_Count += 1;
      Cmd_Line_Error("CMD line: Quote and blank in one item: ", a, n);
      return false;
    }
    // need is kept, plus 2 for added quotes when there is a blank, plus 1 for the trailing blank;
    // the example gives 11 + 2 + 1 = 14. Using >= leaves one more byte for the NUL.
    const uint32_t need = kept + (blank ? 2 : 0) + 1;
    if (need >= Command_Line_Size - used) {  // room for the text and its NUL
      Options.Cmd_Error_Count += 1;
      Cmd_Line_Error("CMD line: Command line too long: ", a, n);
      return false;
    }
    if (blank) text[used++] = '"';
    for (uint32_t k = 0; k < n; ++k)
      if (a[k] != '"' || !own_quotes) text[used++] = a[k];
    if (blank) text[used++] = '"';
    // Each argument, the program path included, is followed by a blank, which the splitter reads
    // as the end of an item.
    text[used++] = ' ';
    text[used] = 0;
  }
  return true;
}

// A command line that could not be joined still keeps its -q: a run that
// was asked to be quiet prints no banner and no statistics.
bool Quiet_Argument(const char* a) {
  // Matches exactly -q after the quotes of a quoted argument are dropped. It gives up at a third
  // character, so -qx does not count.
  const bool own_quotes = a[0] == '"';
  char form[2];
  uint32_t n = 0;
  for (; *a; ++a) {
    if (own_quotes && *a == '"') continue;
    if (n == 2) return false;
    form[n++] = *a;
  }
  return n == 2 && form[0] == '-' && form[1] == 'q';
}

}  // namespace

// Prints the fixed Build_Date_Record, not the clock. Print_Banner also calls it, so quiet
// suppresses it either way.
void Print_Build_Date() {
  if (Options.Quiet) return;
  char buffer[96];
  const Date_Time_Record& d = Build_Date_Record;
  Str_Format(buffer, sizeof buffer, "\r\nBuild on %u_%u_%u", {uint32_t{d.year}, uint32_t{d.month}, uint32_t{d.day}});
  Print_Text(buffer);
  Str_Format(buffer, sizeof buffer, "  at %u:%u:%u\r\n", {uint32_t{d.hour}, uint32_t{d.minute}, uint32_t{d.second}});
  Print_Text(buffer);
}

void Print_Banner() {
  if (Options.Quiet) return;
  Print_Text("\r\n");
  Print_Text(Program_Title);
  Print_Text("\r\nAn x86 assembler for 16-, 32- and 64-bit code, images and object files");
  Print_Build_Date();
}

int Print_Help() {
  Options_State& o = Options;
  // Help_All turns on pages 1 to 4 but not the usage page.
  if (o.Help_All) o.Help_Page_1 = o.Help_Page_2 = o.Help_Page_3 = o.Help_Page_4 = 1;
  bool printed = false;
  auto page = [&](uint32_t flag, const char* text) {
    if (!flag) return;
    Print_Text(text);
    printed = true;
  };
  page(o.Help_Usage, Help_Usage_Text);
  page(o.Help_Page_1, Help_Page_1_Text);
  page(o.Help_Page_2, Help_Page_2_Text);
  page(o.Help_Page_3, Help_Page_3_Text);
  page(o.Help_Page_4, Help_Page_4_Text);
  if (!printed) return 0;
  // Help_Printed suppresses the statistics at the end of the run.
  o.Help_Printed = 1;
  return 1;
}

void Print_Statistics() {
  if (Options.Quiet || Options.Help_Printed) return;
  uint32_t elapsed = Driver.Time_End_Ms - Driver.Time_Start_Ms;
  // A zero elapsed time is shown as 2 ms, which also keeps the division below from dividing by
  // zero.
  if (elapsed == 0) elapsed = 2;
  char buffer[96];
  Str_Format(buffer, sizeof buffer, "\r\nAssembler  time: %u ms", {elapsed});
  Print_Text(buffer);
  if (Options.Info_Flags.bench) {
    // Widened to 64 bits so that Line_Counter * 1000 cannot wrap; for example, 5000 lines in 20 ms
    // give 250000. Counters_Pass_Start clears Line_Counter at each pass, so this counts the last
    // pass's lines only.
    uint32_t lines = static_cast<uint32_t>(static_cast<uint64_t>(Pass.Line_Counter) * 1000u / elapsed);
    Str_Format(buffer, sizeof buffer, "\r\nAll lines/s    : %u ", {lines});
    Print_Text(buffer);
    // After a normal finish, Pass_Number is one past the last pass, so Pass_Number - 1 is the
    // number of passes that ran.
    Str_Format(buffer, sizeof buffer, "\r\nParser lines/s : %u ", {lines * (Pass.Pass_Number - 1)});
    Print_Text(buffer);
  }
  Print_Text("\r\n-----------------------------\r\n");
}

int Main_Driver(int argc, char** argv) {
  Modules_Reset();  // one process may run many assemblies (tests, the fuzzer)
  Shortcuts.off = Env_Flag("QRN_NO_CACHE");
  Driver.Arg_Count = argc;
  Driver.Arg_Vector = argv;
  Driver.Time_Start_Ms = Clock_Ms();
  Get_Local_Time();
  // The join comes before the split: a failed join leaves no text worth splitting.
  bool joined = Join_Arguments(argc, argv);
  Equ_Table_Init();
  if (joined) {
    Command_Line_Split(Driver.Command_Line_Text);
  } else {
    // Without a joined line only -q is looked for, so a quiet run stays quiet while the usage page
    // below still prints.
    Options.Item_Mode = 1;
    for (int i = 0; i < argc; ++i)
      if (Quiet_Argument(argv[i])) Options.Quiet = 1;
  }
  Print_Banner();
  Options_State& o = Options;
  // Print_Help returns 0 when no help page was asked for; only then are the command line's names
  // checked and the file assembled.
  if (Print_Help() == 0) {
    // Slot 0 holds the program's path, so slots 1 and 2 are the input and output names.
    if (o.Cmd_Error_Count != 0 || !joined) {
      o.Help_Usage = 1;
      Print_Help();
    } else if (!o.Name_Present[1]) {
      Print_Text("\r\n**Error** NO input filename specified ");
      Driver.Missing_Name = 1;
      o.Help_Usage = 1;
      Print_Help();
    } else if (!o.Name_Present[2]) {
      Print_Text("\r\n**Error** NO output filename specified ");
      Driver.Missing_Name = 1;
      o.Help_Usage = 1;
      Print_Help();
    } else {
      Assemble_File();
    }
  }
  // Freed here because the driver made it before any module was created.
  Equ_Table_Free();
  Driver.Time_End_Ms = Clock_Ms();
  Print_Statistics();
  // Pass.Exit_Code alone would miss a command-line error or a missing name, since neither reaches
  // Assemble_File.
  bool failed = Pass.Exit_Code != 0 || Diag.Error_Count != 0 || Driver.Missing_Name != 0 ||
                o.Cmd_Error_Count != 0;
  return failed ? 1 : 0;
}
