// The list files' shared pieces.
#include "output/list_file.h"

#include "base/diag.h"
#include "base/options.h"
#include "base/platform/platform.h"
#include "base/text.h"
#include "output/files.h"

std::string List_File_Name(const char* suffix) {
  // The dot search starts after the last '/', so a dot in a directory is ignored. For "a.b/prog"
  // the whole name part is dropped, leaving "a.b/" plus the suffix.
  std::string name = Output_File_Name();
  const size_t slash = name.rfind('/');
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.find('.', from);
  name.resize(dot == std::string::npos ? from : dot);
  name += suffix;
  return name;
}

uint32_t List_Hex_Digits(char* out, uint64_t value) { return Str_Digits(out, value, 16); }

uint32_t List_Dec_Digits(char* out, uint64_t value) { return Str_Digits(out, value, 10); }

void List_Hex(Byte_Sink& sink, uint64_t value) {
  char digits[16];
  // Sixteen digits hold any 64-bit value in hex.
  sink.Append(digits, List_Hex_Digits(digits, value));
}

void List_Dec(Byte_Sink& sink, uint64_t value) {
  char digits[20];
  sink.Append(digits, List_Dec_Digits(digits, value));
}

void List_Text(Byte_Sink& sink, const char* text) {
  uint32_t n = 0;
  while (text[n]) ++n;
  sink.Append(text, n);
}

bool List_File_Write(const std::string& name, const Byte_Sink& sink, const List_Messages& messages, bool at_run_end) {
  // A sink that failed to grow is reported as a write failure, and no file is created.
  if (sink.failed) {
    std::string text = std::string(messages.write) + name;
    Error_Plain(text.c_str());
    return false;
  }
  Side_File f = Side_File_Create(name, messages.create);
  if (f.handle == nullptr) return false;
  // An empty list counts as written without a write call; otherwise File_Write must return 1.
  const bool written = sink.size == 0 || File_Write(f.handle, sink.data, sink.size) == 1;
  return Side_File_Finish(f, written, at_run_end, messages.write);
}
