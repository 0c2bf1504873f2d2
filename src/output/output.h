// Output dispatcher: the run's files are named before the first pass, the
// format's post-pass step runs after every pass, and its writer after the
// last.
#pragma once

// Before the first pass: the write guard learns the input and every file
// the options name for writing; false (reported) on a clash.
bool Run_Files_Start();
// Per source file: the PE writers' state starts afresh.
void Output_File_Start();
// Post-pass work of each format (import directories, thunks, base relocations).
int Output_Post_Pass();
void Output_Write();
