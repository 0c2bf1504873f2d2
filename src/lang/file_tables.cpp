// Include-file and source-line tables.
#include "lang/file_tables.h"

#include "base/diag.h"
#include "lang/scanner.h"

namespace {

// All three tables live in one object so that Tables_Reset_Pass can empty them together at a pass
// start.
struct File_Tables_State {
  std::vector<Include_File_Record> files;
  // Holds indexes into files, one per include depth, and grows on demand so that a depth can index
  // it directly.
  std::vector<uint32_t> file_at_depth;  // the file being read at each include depth
  std::vector<Line_Record> lines;
};
File_Tables_State Tables;

}  // namespace

// Assigning {} also drops the reserved storage, which clear() at a pass start keeps. The line
// table is left alone.
void File_Table_Free() {
  Tables.files = {};
  Tables.file_at_depth = {};
}

void File_Table_Add(const char* path) {
  // Only one leading "./" or ".\" is removed: "./a.inc" is stored as "a.inc", and ".//a.inc" as
  // "/a.inc".
  if ((path[0] == '.' && (path[1] == '/' || path[1] == '\\'))) path += 2;
  // A negative depth counts as depth 0.
  const int32_t depth = Diag.Include_Depth < 0 ? 0 : Diag.Include_Depth;
  Tables.files.push_back({path, static_cast<uint32_t>(depth)});
  if (Tables.file_at_depth.size() <= static_cast<size_t>(depth)) Tables.file_at_depth.resize(static_cast<size_t>(depth) + 1);
  // The slot is overwritten, so a later file opened at the same depth takes over that depth's
  // lines.
  Tables.file_at_depth[static_cast<size_t>(depth)] = static_cast<uint32_t>(Tables.files.size() - 1);
}

uint32_t File_Table_Size() { return static_cast<uint32_t>(Tables.files.size()); }
const Include_File_Record& File_Table_At(uint32_t index) { return Tables.files[index]; }

void Line_Table_Add() {
  const Line_Start& start = Scanner_Line_Start();
  const File_Name_Slot* f = Current_File_Name();
  const auto depth = static_cast<size_t>(Diag.Include_Depth < 0 ? 0 : Diag.Include_Depth);
  uint32_t file = 0;
  // If no file was recorded at this depth, the line goes to file 0.
  if (depth < Tables.file_at_depth.size()) file = Tables.file_at_depth[depth];
  // The line is 0 when no current file name is known.
  Tables.lines.push_back({start.address, f ? f->line : 0, file, start.section});
}

void Line_Table_Free() { Tables.lines = {}; }
uint32_t Line_Table_Size() { return static_cast<uint32_t>(Tables.lines.size()); }
const Line_Record& Line_Table_At(uint32_t index) { return Tables.lines[index]; }

// clear() keeps the storage for the next pass, unlike the Free functions.
void Tables_Reset_Pass() {
  Tables.files.clear();
  Tables.file_at_depth.clear();
  Tables.lines.clear();
}
