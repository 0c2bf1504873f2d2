// The files of a run: the output and the side files (listing, info lists).
// Each is written beside its target under a temporary name and takes the
// target's name at the run's end, when the run succeeded; otherwise older
// files stay whole. Every file is checked against the write guard first.
#pragma once
#include <cstdint>
#include <string>

// The output's byte count.
struct Output_State {
  uint32_t Output_Byte_Count = 0;
};
extern Output_State Output;

// Around the writer: Output_File_Begin starts the count and the file's
// state; Output_File_End holds a complete file for the run's end and
// removes a partial one (a device written in place is left as it is).
void Output_File_Begin();
void Output_File_End();
// A run without any section leaves no older output behind (a link stays,
// the file it leads to goes).
void Output_File_Remove_Old();

// Writes `n` bytes to an output file and counts them.
bool Output_File_Write(void* handle, const void* data, uint32_t n);

// The output file of a writer. A regular target (or a new one) is written as
// `<name>.part` and renamed over the target only when Output_File_End finds
// the write complete, so that an old output survives any failure whole. A
// name that is a link names the file the link leads to (which the run
// creates when it is missing); the link stays. A device is written in place;
// a pipe, a socket or a loop of links is refused. Output_Create reports its
// writer's `failure` text, else "Output: can not create file" (nullptr);
// Output_Close reports "Output: can not write file" when any write or the
// close failed (false).
void* Output_Create(const char* failure = nullptr);
bool Output_Close(void* handle);

// Every file of a run (the output, the listing, the lists) is written beside
// its target under a temporary name: the target's name with ".part", or,
// when that would pass the 255 bytes a name may have, fewer of its bytes
// with "~" and a number.
std::string Temp_File_Name(const std::string& target);

// A listing or list file being written, as the output is: through links,
// a device in place, a pipe refused.
struct Side_File {
  void* handle = nullptr;
  std::string name, path, target;  // name as the messages give it; target with links followed
  bool in_place = false;
};
// Creates the file; a failure is reported as `create_message` + target.
Side_File Side_File_Create(const std::string& target, const char* create_message);
// Closes the file. A complete one takes its name at the run's end
// (`at_run_end`) or now; an incomplete one, or one that cannot be closed or
// renamed, is removed and reported as `write_message` + target (false).
bool Side_File_Finish(Side_File& file, bool complete, bool at_run_end, const char* write_message);
// At the run's end: every file written for it takes its name when the run
// succeeded; otherwise (or when one cannot) none does, and older files stay.
void Run_Files_Finish(bool succeeded);
// The file layer as a fresh process has it (between runs: no file is held).
void Run_Files_Reset();
