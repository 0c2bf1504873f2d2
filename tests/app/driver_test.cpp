// The command line and the driver, run in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/driver.h"
#include "base/platform/platform.h"
#include "model/symbols.h"
#include "support/run_support.h"

namespace {

// Every whole-output comparison below is built from this banner, so any change to the printed
// banner must be made here as well.
const std::string Banner =
    "\r\nQuarn Assembler version 0.36.28"
    "\r\nAn x86 assembler for 16-, 32- and 64-bit code, images and object files"
    "\r\nBuild on 2016_7_1  at 23:55:29\r\n";
// The short usage block. -h0 prints it alone, and each command-line error ends with it.
const std::string Usage =
    "\r\nUsage: qrn_asm [-options] <input_filename> <output_filename> \r\n\r\n Help Options are:\r\n"
    "-----------------------\r\n-h             --> help page (all) \r\n-h1,2,3,4      --> help page: 1,2,3,4 \r\n";

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

// Without -q, the banner, the error and the usage all go to out, err stays empty, and the exit
// code is 1.
TEST(Driver, NoArguments) {
  Run_Result r = Run_Command({});
  EXPECT_EQ(r.out, Banner + "\r\n**Error** NO input filename specified " + Usage);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 1);
}

// -q drops the banner, so the output starts with the error line.
TEST(Driver, MissingOutputName) {
  Run_Result r = Run_Command({"-q", "a.asm"});
  EXPECT_EQ(r.out, "\r\n**Error** NO output filename specified " + Usage);
  EXPECT_EQ(r.exit_code, 1);
}

// -h prints every help page but no usage line and no statistics. -h0 prints the usage alone. With
// both, the usage comes first whatever their order. With -q, -h3 prints page 3 alone, starting at
// its header.
TEST(Driver, HelpPages) {
  Run_Result all = Run_Command({"-h"});
  EXPECT_EQ(all.exit_code, 0);
  EXPECT_FALSE(Contains(all.out, "Usage:"));
  EXPECT_TRUE(Contains(all.out, "1.Format options are:"));
  EXPECT_TRUE(Contains(all.out, "4.Info options are:"));
  EXPECT_FALSE(Contains(all.out, "Assembler  time"));

  Run_Result usage = Run_Command({"-q", "-h0"});
  EXPECT_EQ(usage.out, Usage);
  EXPECT_EQ(usage.exit_code, 0);

  Run_Result five = Run_Command({"-q", "-h", "-h0"});
  EXPECT_EQ(five.out.find(Usage), 0u);
  EXPECT_TRUE(Contains(five.out, "2.PE sub-systems are:"));
  EXPECT_TRUE(Contains(five.out, "3.Other options are:"));

  Run_Result quiet = Run_Command({"-q", "-h3"});
  EXPECT_EQ(quiet.out.find("\r\n3.Other options are:"), 0u);
  EXPECT_FALSE(Contains(quiet.out, "Quarn"));
}

// For an unknown option, out gets the error prefix and then the banner and usage, while err gets
// the message text. In the second case the error names d, the fourth name given.
TEST(Driver, CommandLineErrors) {
  Run_Result r = Run_Command({"-H", "a", "b"});
  EXPECT_EQ(r.out, "\r\n**Error** " + Banner + Usage);  // the error comes before the banner
  EXPECT_EQ(r.err, "CMD line: Unknown option: -H");
  EXPECT_EQ(r.exit_code, 1);

  Run_Result many = Run_Command({"-q", "a", "b", "c", "d"});
  EXPECT_EQ(many.err, "CMD line: Too many filenames: d");
  EXPECT_EQ(many.exit_code, 1);

  Run_Result x = Run_Command({"-q", "-x"});
  EXPECT_EQ(x.err, "CMD line: Unknown option: -x");
  Run_Result dash = Run_Command({"-q", "-"});
  EXPECT_EQ(dash.err, "CMD line: Unknown option: -");
  Run_Result upper_q = Run_Command({"-Q"});
  EXPECT_EQ(upper_q.err, "CMD line: Unknown option: -Q");

  // A 300-character file name is refused, and the whole name is printed.
  std::string long_name(300, 'n');
  Run_Result too_long = Run_Command({"-q", long_name, "b"});
  EXPECT_EQ(too_long.err, "CMD line: Filename too long: " + long_name);
  EXPECT_EQ(too_long.exit_code, 1);

  // An offending text of 1024 bytes or more is not printed: its copy fails.
  Run_Result long_option = Run_Command({"-q", "-" + std::string(1023, 'o'), "a", "b"});
  // A dash plus 1023 letters makes 1024 bytes, the first length the copy refuses, so the option
  // text is missing from the message and a Str_Copy_Nr error follows.
  EXPECT_EQ(long_option.err, "CMD line: Unknown option: \r\n**Error** Str_Copy_Nr error");
  EXPECT_EQ(long_option.exit_code, 1);
  Run_Result long_word = Run_Assembler("section \"c\" class_code\r\nnop\r\n" + std::string(1024, 'w') + "\r\nnop",
                                       {"-q", "-binary"});
  EXPECT_EQ(long_word.err.find("\r\n**Error** t.asm(3) Str_Copy_Nr error"), long_word.err.rfind("\r\n**Error** ")) << long_word.err;
  EXPECT_EQ(long_word.exit_code, 1);
}

// Unlike -x, -xy gives no message; the run then fails only because the input name is missing.
TEST(Driver, IgnoredShortOption) {
  Run_Result r = Run_Command({"-q", "-xy"});  // ignored; then the input name is missing
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Contains(r.out, "NO input filename specified"));
}

// -bench prints the time, the lines/s rows and the dashed separator, even for a source holding
// only one equate.
TEST(Driver, StatisticsLines) {
  Write_Run_File("s.asm", "x equ 1\r\n");
  Run_Result r = Run_Command({"-binary", "-bench", "s.asm", "s.bin"});
  EXPECT_TRUE(Contains(r.out, "\r\nAssembler  time: ")) << Visible(r.out);
  EXPECT_TRUE(Contains(r.out, " ms\r\nAll lines/s    : "));
  EXPECT_TRUE(Contains(r.out, "\r\nParser lines/s : "));
  EXPECT_TRUE(Contains(r.out, "\r\n-----------------------------\r\n"));
  EXPECT_EQ(r.exit_code, 0);
}

// A name with a blank, passed as one argument, reaches the run whole.
TEST(Driver, ArgumentWithBlankStaysWhole) {
  Write_Run_File("my file.asm", "nop_label equ 3\r\n");
  Run_Result r = Run_Command({"-q", "-binary", "my file.asm", "out file.bin"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  // Arguments that carry their own quotes, as a script may pass them: the
  // quotes group, the names come through whole.
  const std::vector<std::vector<std::string>> quoted = {
      {"-q", "-binary", "\"my file.asm\"", "\"out file.bin\""},
      {"-q", "-binary", "\"my file.asm\"", "out.bin"},
      {"-q", "-binary", "\"my\" \"file.asm", "\"o\""},
      {"-q", "\"-binary\"", "\"my file.asm\"", "\"out file.bin\""},
  };
  // Each quoted variant must run silently under -q and succeed, which shows the names came through
  // as files the run could open and write.
  for (const auto& args : quoted) {
    Run_Result q = Run_Command(args);
    EXPECT_EQ(q.err, "") << args[2];
    EXPECT_EQ(q.out, "") << Visible(q.out);
    EXPECT_EQ(q.exit_code, 0) << args[2];
  }
  // Elsewhere a quote is an ordinary character of the name; with a blank as
  // well the name cannot be kept whole, and is refused.
  Write_Run_File("q\"x.asm", "nop_label equ 3\r\n");
  // A quote with no blank stays part of the name, both for the input and for the output.
  Run_Result inner = Run_Command({"-q", "-binary", "q\"x.asm", "o\"x.bin"});
  EXPECT_EQ(inner.err, "");
  EXPECT_EQ(inner.exit_code, 0);
  // An item with both a quote and a blank is refused. Under -q, out holds only the error prefix
  // and the usage.
  Run_Result both = Run_Command({"-q", "-binary", "my\" \"file.asm", "o.bin"});
  EXPECT_EQ(both.err, "CMD line: Quote and blank in one item: my\" \"file.asm");
  EXPECT_EQ(both.out, "\r\n**Error** " + Usage);
  EXPECT_EQ(both.exit_code, 1);
}

// Each test starts from default options, with captured console streams and a fresh equate table.
// TearDown frees the table and then stops the capture.
class Command_Line_Test : public ::testing::Test {
 protected:
  std::string out, err;
  void SetUp() override {
    Options = Options_State{};
    Console_Capture(&out, &err);
    Equ_Table_Init();
  }
  void TearDown() override {
    Equ_Table_Free();
    Console_Capture(nullptr, nullptr);
  }
};

// "-ELF32" selects format 5 and is also defined as an equate of value 1 under its dashed spelling.
// "-d DEBUG" defines DEBUG as 1. Equ_Find returns a non-negative index when it finds the name, and
// the trailing blank is ignored.
TEST_F(Command_Line_Test, FormatAndEquates) {
  Command_Line_Split("qrn -ELF32 -d DEBUG a.asm b.o ");
  EXPECT_EQ(Options.Output_Format, 5u);
  uint64_t v = 0;
  EXPECT_GE(Equ_Find("-ELF32", 6, &v), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_GE(Equ_Find("DEBUG", 5, &v), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_STREQ(Input_File_Name(), "a.asm");
  EXPECT_STREQ(Output_File_Name(), "b.o");
}

// Options are not reset between the three splits in this test. Format 5 again shows that option
// spelling is case-blind.
TEST_F(Command_Line_Test, OptionInteractions) {
  Command_Line_Split("qrn -info_all -elf64 -pe64 -list -list_pass -d -elf32");
  EXPECT_EQ(Options.Info_Flags.info_lines, 0u);
  EXPECT_EQ(Options.Info_Flags.info_reloc, 1u);
  EXPECT_EQ(Options.Output_Format, 5u);  // -d -elf32 takes -elf32 as an option
  EXPECT_EQ(Options.Info_Flags.list, 0u);  // -list -list_pass: only the per-pass listing
  EXPECT_EQ(Options.Info_Flags.list_pass, 1u);
  // Of -list and -list_pass, the later one wins and the other is cleared.
  Command_Line_Split("qrn -list_pass -list");
  EXPECT_EQ(Options.Info_Flags.list, 1u);
  EXPECT_EQ(Options.Info_Flags.list_pass, 0u);
  // -size sets both Short_Jumps and Proc_Align. The quoted name keeps its blank, and the quoted
  // "x" is dropped, so out becomes the output name.
  Command_Line_Split("qrn -size \"my name.asm\" \"x\" out");
  EXPECT_EQ(Options.Short_Jumps, 1u);
  EXPECT_EQ(Options.Proc_Align, 1u);
  EXPECT_STREQ(Input_File_Name(), "my name.asm");
  EXPECT_STREQ(Output_File_Name(), "out");  // a one-character quoted item is dropped
}
