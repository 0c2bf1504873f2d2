// A test fixture that loads the assembler's tables as Assemble_File does, in
// pass 1, inside a file named prog.asm at line 12, with the console captured.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "app/modules.h"
#include "base/diag.h"
#include "base/platform/platform.h"
#include "base/text.h"
#include "lang/dispatch.h"
#include "lang/keywords.h"
#include "lang/scanner.h"
#include "model/relocs.h"
#include "model/sections.h"
#include "model/symbols.h"

class Assembler_Fixture : public ::testing::Test {
 protected:
  std::string out, err;

  void SetUp() override {
    Modules_Reset();
    Console_Capture(&out, &err);
    Options.Output_Format = Format_Binary;
    Equ_Table_Init();
    Modules_Create();
    Pass.Pass_Number = 1;
    Diag.Include_Depth = 0;
    Str_Copy("prog.asm", Diag.File_Name_Stack[0].name);
    Diag.File_Name_Stack[0].line = 12;
  }

  void TearDown() override {
    Console_Capture(nullptr, nullptr);
    Modules_Free();
    Equ_Table_Free();
  }

  // Assembles a source over at most three passes in one output format, as
  // the pass loop runs them (the sections laid out as the format asks).
  void Assemble(const std::string& source, uint32_t format) {
    Options.Output_Format = format;
    Section_Table_Reset(format);
    for (uint32_t pass = 1; pass <= 3; ++pass) {
      Pass.Pass_Number = pass;
      Diag.File_Name_Stack[0].line = 1;
      Modules_Pass_Start();
      Modules_File_Start();
      Parse_Buffer(source.data(), static_cast<uint32_t>(source.size()), 0);
      Modules_File_End_Checks();
      if (Diag.Stop_Flag || Diag.Error_Count || Modules_Pass_End() != 0) break;
    }
  }

  // Opens a code section so that emitters have somewhere to write.
  void Open_Section(const char* name = "c") { Section_Create(name, Str_Len(name)); }
};
