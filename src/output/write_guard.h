// A file the run writes (the output, the listing, an info list) never
// replaces a file it reads (the input, an included or binary file): both are
// compared by device and inode, so that another spelling or a link of the
// same file is caught too; nor do two files of one run meet in one file. A
// run that finds such a clash writes no file.
#pragma once
#include <string>
#include <vector>

#include "base/platform/platform.h"

// A file the options name for writing, and what its messages call it
// ("Output: output file").
struct Run_File_Name {
  std::string name;
  const char* component;
};
// Before the first pass: records the input file and the files the options
// name for writing; false (reported) when one of them is the input file.
bool Write_Guard_Start(const std::vector<Run_File_Name>& targets);
void Write_Guard_Reset();
// A file the source reads, as it is opened: false (reported at the
// statement) when the run would write it.
bool Write_Guard_Read(File_Handle f);
// Before `target` is created: false when it is a file the run read, or when
// a clash was found before (reported once, with `component` first, e.g.
// "Output: output file").
bool Write_Guard_Allows(const char* target, const char* component);
// Before a file of the run is created at `target` (its name with links
// followed): false (reported as `component` + name) when another file of
// the run was written there.
bool Write_Guard_Claim(const std::string& target, const char* component, const std::string& name);
