// The stateful modules: one row each, naming what the module does at each
// point of a run (null where it has nothing to do there). The pass loop, the
// scanner's file hooks and the test fixture walk this one list.
#pragma once
#include <cstdint>

struct Module_Row {
  const char* name = nullptr;
  int (*create)() = nullptr;            // before the first pass; nonzero: the run stops (the step said why)
  void (*pass_start)() = nullptr;
  void (*file_start)() = nullptr;       // the main file and each included one, before its first line
  void (*file_end_checks)() = nullptr;  // after its last line: what the file left open is reported
  int (*pass_end)() = nullptr;          // after a pass without error; nonzero: the run stops
  void (*free)() = nullptr;             // after the last pass; also what was never created
  void (*reset)() = nullptr;            // once freed: the values of a fresh process
};

// In the order of creation; freeing walks it backwards.
extern const Module_Row Modules[];
extern const uint32_t Module_Count;

int Modules_Create();
void Modules_Pass_Start();
void Modules_File_Start();
void Modules_File_End_Checks();
int Modules_Pass_End();
void Modules_Free();
// Every module freed and put back to its start-up values.
void Modules_Reset();
