// One process, many runs: a run starts from the state of a fresh process,
// whatever the run before it left open or stopped in.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_support.h"

namespace {

// Most modules take part: equates, a structure and its instance, an
// enumeration, a macro, REPT, a PROC with uses/arg/local, run-time blocks,
// #if_used, a text equate, lock, invoke of a PROC and an import, #echo.
const char* const Probe =
    "LIMIT equ 3\nstruc PAIR\na dd ?\nb dd ?\nends\nenum COLOR, 1, 5\nRED GREEN\nende\n"
    "macro twice\nmarg v:req\nadd eax, v\nadd eax, v\nendm\ndefine TEXT \"pair\"\n"
    "section \"code\" class_code\n.use32\nproc sum\nuses ebx\narg x y\nlocal t\nmov eax, [x]\ntwice [y]\n"
    "rept LIMIT\ninc eax\nendm\n.while eax > 100\ndec eax\n.endw\nret\nendp\n#if_used spare\nspare: ret\n#endif\n"
    "start:\ninvoke sum, GREEN, RED\nlock add [pair.a], eax\ninvoke ExitProcess, 0\nentry start\n"
    "#echo \"probe %d\", LIMIT\nsection \"data\" class_data\npair PAIR ?\nname db TEXT, 0\n"
    "section \"imports\" class_imports\nimport_dll kernel32.dll\nimport ExitProcess\n";

struct Seen {
  Run_Result run;
  std::string listing;
};

Seen Run_Probe() {
  std::remove("t_list.lst");
  Seen s{Run_Assembler(Probe, {"-q", "-pe32", "-console", "-list"}), ""};
  std::ifstream in("t_list.lst", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  s.listing = text.str();
  return s;
}

}  // namespace

TEST(Modules, EveryRunStartsAfresh) {
  const Seen first = Run_Probe();
  ASSERT_EQ(first.run.exit_code, 0) << Visible(first.run.err);
  Write_Run_File("inc.inc", "db 1\n{ 1, 2\nlock\n");
  struct Row {
    std::vector<std::string> args;
    const char* source;
  };
  // Runs that stop with blocks open at every level, or leave more behind.
  const Row rows[] = {
      {{"-q", "-pe32"},
       "macro bad\nmarg v\nmov eax, v\nnosuchword v\nendm\nsection \"c\" class_code\n.use32\n"
       "proc p\nuses ebx\nlocal q\n.if eax == 1\nbad 5\n"},
      {{"-q", "-binary"}, "struc S\nx dd ?\nsection \"c\" class_code\n#if 1\n.while eax > 1\nenum E, 0, 3\nA B\n"},
      {{"-q", "-pe32"}, "section \"d\" class_data\n1 dialogex 0, 0, 0, 0\nbegin\ncontrol \"t\", 1, \"B\", 0, 0, 0, 0, 0, 0\n"},
      {{"-q", "-elf64", "-dbg"}, "section \"c\" class_code\n.use64\nmacro m\nrept 3\ninclude \"inc.inc\"\nendm\nendm\nm\n"},
      {{"-q", "-binary", "-list_pass"}, "a equ b+1\nb equ a+1\nsection \"c\" class_code\ndd a\n"},
      {{"-q", "-coff64", "-size"}, "section \"c\" class_code\n.use64\nx: jmp y\nlock\ny: invoke\n"},
      {{"-q", "-elf32", "-size", "-info_all", "-d", "LIMIT"}, Probe},
      {{"-q", "-pe64", "-dll", "-list"}, Probe},
  };
  for (const Row& row : rows) {
    Run_Assembler(row.source, row.args);
    const Seen again = Run_Probe();
    const std::string after = "after: " + Visible(row.source);
    EXPECT_EQ(again.run.exit_code, first.run.exit_code) << after;
    EXPECT_EQ(again.run.out, first.run.out) << after;
    EXPECT_EQ(again.run.err, first.run.err) << after;
    EXPECT_EQ(again.run.output, first.run.output) << after;
    EXPECT_EQ(again.listing, first.listing) << after;
  }
}
