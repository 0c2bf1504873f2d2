// Diagnostics.
#include "base/diag.h"

#include "base/options.h"
#include "base/platform/platform.h"
#include "base/text.h"

Diag_State Diag;

File_Name_Slot* Current_File_Name() {
  // An Include_Depth of -1 (no file yet) or one at or past the 66 slots gives nullptr, so callers
  // print no file name and line instead of indexing outside the stack.
  if (Diag.Include_Depth < 0 || Diag.Include_Depth >= static_cast<int32_t>(File_Stack_Depth)) return nullptr;
  return &Diag.File_Name_Stack[Diag.Include_Depth];
}

namespace {

// The count is kept for the whole run, so the eighth counted error sets Stop_Flag, the error
// limit's stop of the current pass.
void Count_Error() {
  Diag.Error_Count += 1;
  if (Diag.Error_Count >= Error_Limit) Diag.Stop_Flag = 1;
}

void Print_Location() {
  Print_Err("\r\n**Error** ");
  File_Name_Slot* slot = Current_File_Name();
  if (!slot) return;
  // Room for a full 256-byte name plus the "(line) " that follows it.
  char buf[File_Name_Size + 32];
  Str_Format(buf, sizeof buf, "%s(%u) ", {slot->name, slot->line});
  Print_Err(buf);
}

void Print_Macro_Line() {
  char name[256];
  uint32_t line = 0;
  // When the hook finds no macro context, nothing is printed, not even the second error header.
  if (!Diag_Hook.macro_context(name, sizeof name, &line)) return;
  char buf[512];
  Print_Err("\r\n**Error** ");
  Str_Format(buf, sizeof buf, "\t in macro: %s at line: %u ", {name, line});
  Print_Err(buf);
}

// The offending text is copied before it is printed: one of 1024 bytes or
// more is not, and the copy reports it as an error of its own and stops the
// pass.
void Print_Offending(const char* text, uint32_t length) {
  if (length == 0 || !text) return;
  char copy[1024];
  if (Str_Copy_Nr(text, copy, length) == 0) Sys_Write_Err(copy, length);
}

void Listing_Copy(const char* message, const char* text, uint32_t length) {
  if (!Listing.Listing_On) return;
  char line[1100];
  uint32_t n = Str_Format(line, 512 + 10, "**Error** %s", {message});
  // One byte is kept for the terminator; Error_Msg passes a null text with length 0, so the copy
  // loop runs no times and the text is never read.
  uint32_t room = static_cast<uint32_t>(sizeof line) - 1 - n;
  uint32_t t = length < room ? length : room;
  for (uint32_t i = 0; i < t; ++i) line[n + i] = text[i];
  line[n + t] = 0;
  Diag_Hook.listing_line(line);
}

}  // namespace

void Error_Msg(const char* message) {
  // The listing copy comes before counting, so it is written even for the error that reaches the
  // limit.
  Listing_Copy(message, nullptr, 0);
  Count_Error();
  Print_Location();
  Print_Err(message);
  Print_Macro_Line();
}

void Error_Text(const char* message, const char* text, uint32_t length) {
  Listing_Copy(message, text, length);
  Count_Error();
  Print_Location();
  Print_Err(message);
  Print_Offending(text, length);
  Print_Macro_Line();
}

void Error_Final(const char* message) {
  // In pass 1 nothing is counted or printed; from pass 2 on it is a full Error_Msg.
  if (Pass.Pass_Number < 2) return;
  Error_Msg(message);
}

void Error_Final_Text(const char* message, const char* text, uint32_t length) {
  if (Pass.Pass_Number < 2) return;
  Error_Text(message, text, length);
}

void Error_From_Pass(uint32_t pass, const char* message) {
  // Counted only once the current pass number is at least `pass`; unlike Error_Msg, it writes no
  // listing copy and no macro line.
  if (Pass.Pass_Number < pass) return;
  Count_Error();
  Print_Location();
  Print_Err(message);
}

void Error_Plain(const char* message) {
  // Counted without the limit check, so it never sets Stop_Flag, and printed with no file
  // location.
  Diag.Error_Count += 1;
  Print_Err("\r\n**Error** ");
  Print_Err(message);
}

void Warning_Hex(const char* message, uint32_t value) {
  char buf[16];
  Print_Err("\r\n**Warn** ");
  Print_Err(message);
  Print_Err(" ");
  Str_Hex32(value, buf);
  Print_Err(buf);
}

void Cmd_Line_Error(const char* message, const char* text, uint32_t length) {
  Diag.Error_Count += 1;
  // The check follows the count, so the eighth and every later call print only the too-many
  // banner.
  if (Diag.Error_Count >= Error_Limit) {
    Print_Err("\r\n\r\n*** Too MANY Errors detected ***\r\n");
    return;
  }
  // The header goes to standard output while the message and its text go to standard error.
  Print_Text("\r\n**Error** ");
  Print_Err(message);
  Print_Offending(text, length);
}
