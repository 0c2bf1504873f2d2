// Include-file and source-line tables, filled by the scanner and refilled in
// every pass: the file table in the order files are opened (under
// -info_files, -info_lines and -dbg), the line table with one record per
// statement of file text (under -info_lines). The info lists and the COFF
// debug symbols read them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Include_File_Record {
  std::string name;  // as opened, without a leading "./" or ".\"
  uint32_t depth;    // Include_Depth when it was opened
};

struct Line_Record {
  uint32_t address;  // where the statement's line starts
  uint32_t line;     // in the file being read
  uint32_t file;     // index of that file in the file table
  uint32_t section;
};

void File_Table_Free();
// Called before a source file is opened.
void File_Table_Add(const char* path);
uint32_t File_Table_Size();
const Include_File_Record& File_Table_At(uint32_t index);
// At a statement's end: where its line started, in the file being read.
// Kept out of line: the scanner's statement end calls it only under
// -info_lines, and its body there would cost every statement.
[[gnu::noinline]] void Line_Table_Add();
void Line_Table_Free();
uint32_t Line_Table_Size();
const Line_Record& Line_Table_At(uint32_t index);
// At every pass start: both tables empty.
void Tables_Reset_Pass();
