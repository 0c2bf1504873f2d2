// The info lists.
//
// Every list is built whole in a sink and written in one checked write.
// Names are padded to a column with TABs: after a name of n bytes,
// max(k - n/8, 1) of them.
#include "output/info_lists.h"

#include <unordered_map>
#include <vector>

#include "base/diag.h"
#include "base/options.h"
#include "base/text.h"
#include "lang/dispatch.h"
#include "lang/file_tables.h"
#include "lang/keywords.h"
#include "lang/scanner.h"
#include "model/proc.h"
#include "model/relocs.h"
#include "model/sections.h"
#include "model/struc.h"
#include "model/symbols.h"
#include "output/byte_sink.h"
#include "output/list_file.h"

namespace {

// Every info list reports a failure with one of these texts, followed by the list file's name.
constexpr List_Messages Messages = {"Info list, can not create file: ", "Info list, can not write file: "};

void Text(Byte_Sink& s, const char* text) { List_Text(s, text); }
void Name(Byte_Sink& s, const char* name, uint32_t length) { s.Append(name, length); }
void Hex(Byte_Sink& s, uint64_t v) { List_Hex(s, v); }
void Dec(Byte_Sink& s, uint64_t v) { List_Dec(s, v); }

// A label and a number after it: " out:" 1F.
void Hex_Field(Byte_Sink& s, const char* label, uint64_t v) {
  Text(s, label);
  Hex(s, v);
}
void Dec_Field(Byte_Sink& s, const char* label, uint64_t v) {
  Text(s, label);
  Dec(s, v);
}

// A worked case with k = 5: a 12-byte name gives eighths = 1, so 4 TABs follow it. A 40-byte name
// gives eighths = 5, which is not below k, so it gets the minimum of one TAB.
void Pad(Byte_Sink& s, uint32_t k, uint32_t length) {
  const uint32_t eighths = length / 8;
  for (uint32_t n = eighths < k ? k - eighths : 1; n > 0; --n) s.U8('\t');
}

// The count comes from the caller; the heading opens with CR LF and ends with a blank line before
// the first item.
void Heading(Byte_Sink& s, uint64_t count) {
  Text(s, "\r\n; ");
  Dec(s, count);
  Text(s, " items listed\r\n\r\n");
}

// A list of the run, or with `now` one of a pass, which stays when a later
// pass fails.
void Write_List(const char* suffix, const Byte_Sink& s, bool now = false) {
  // `at_run_end` is the inverse of `now`. No call in this file passes `now`, so each list here
  // waits for the run's end.
  List_File_Write(List_File_Name(suffix), s, Messages, !now);
}

// "address TAB name CR LF".
void Address_Line(Byte_Sink& s, uint32_t address, const char* name, uint32_t length) {
  Hex(s, address);
  s.U8('\t');
  Name(s, name, length);
  Text(s, "\r\n");
}

// ---- The lists ----------------------------------------------------------------

void Info_Procs() {
  Byte_Sink s;
  const char* name = nullptr;
  uint32_t length = 0, address = 0, section = 0;
  uint32_t count = 0;
  // A first pass counts the assembled procs so the heading can come before their blocks. Proc_At
  // returning false ends both loops. With no assembled proc there is no heading, and an empty file
  // is still written.
  for (int32_t i = 0; Proc_At(i, &name, &length, &address, &section); ++i) count += Proc_Assembled(i);
  if (count) Heading(s, count);
  for (int32_t i = 0; Proc_At(i, &name, &length, &address, &section); ++i) {
    // The same test as the count, so the heading's number equals the PROC blocks written.
    if (!Proc_Assembled(i)) continue;
    Text(s, "\r\n\r\nPROC ");
    Name(s, name, length);
    const char* arg = nullptr;
    uint32_t arg_length = 0;
    for (uint32_t a = 0; Proc_Arg_At(i, a, &arg, &arg_length); ++a) {
      Text(s, "\r\n\tARG ");
      Name(s, arg, arg_length);
    }
    Text(s, "\r\n\r\n\tret\r\nENDP\r\n");
  }
  Write_List("_proc.lst", s);
}

// One member line of a structure: its name after the first dot, then its
// reserve form from its byte size (up to the next member, or the end).
void Member_Line(Byte_Sink& s, int32_t member, uint32_t bytes) {
  const Member_Record& m = Strucs.Members[member];
  const char* full = Strucs.Members.Name(member);
  const uint32_t full_length = Strucs.Members.Name_Length(member);
  // Info_Strucs passes only names that hold a dot, so `dot` stops before the end and `length` is
  // the part after it.
  uint32_t dot = 0;
  while (dot < full_length && full[dot] != '.') ++dot;
  const uint32_t length = full_length - dot - 1;
  Text(s, "\r\n\t");
  Name(s, full + dot + 1, length);
  Pad(s, 5, length);
  if (m.nested >= 0) {
    const Struc_Record& n = Strucs.Strucs[m.nested];
    Text(s, "rs\t");
    Name(s, Strucs.Strucs.Name(m.nested), Strucs.Strucs.Name_Length(m.nested));
    s.U8(',');
    // A nested structure's count is bytes divided by its size, for example 24 bytes of an 8-byte
    // structure print ",3". A zero size prints the byte count rather than dividing.
    Dec(s, n.size ? bytes / n.size : bytes);
    s.U8('\t');
  } else {
    const char* form = nullptr;
    uint32_t unit = 1;
    // The member type is a bit width that picks the reserve directive and its unit. Type 32 over
    // 12 bytes prints "rd" with a count of 3.
    switch (m.type) {
      case 8: form = "rb"; unit = 1; break;
      case 16: form = "rw"; unit = 2; break;
      case 32: form = "rd"; unit = 4; break;
      case 64: form = "rq"; unit = 8; break;
      case 128: form = "ro"; unit = 16; break;
      default: break;
    }
    // Any other width prints the width, " - " and the byte count, then the offset, and leaves out
    // the ref field.
    if (!form) {
      Dec(s, m.type);
      Text(s, " - ");
      Dec(s, bytes);
      Dec_Field(s, "\t\t; ", m.offset);
      return;
    }
    Text(s, form);
    s.U8('\t');
    Dec(s, bytes / unit);
    Text(s, "\t\t");
  }
  Dec_Field(s, "; ", m.offset);
  Dec_Field(s, "\tref=", m.use_count);
}

void Info_Strucs() {
  Byte_Sink s;
  const Struc_State& st = Strucs;
  // `count` holds the last index, since the loop runs to it inclusive; the table therefore has
  // count + 1 entries.
  Heading(s, static_cast<uint64_t>(st.Strucs.count + 1));
  Text(s, "\r\n; ");
  Dec(s, static_cast<uint64_t>(st.Members.count + 1));
  Text(s, " sub-items\r\n\r\n");
  for (int32_t k = 0; k <= st.Strucs.count; ++k) {
    const Struc_Record& r = st.Strucs[k];
    Text(s, "\r\nSTRUC ");
    Name(s, st.Strucs.Name(k), st.Strucs.Name_Length(k));
    Dec_Field(s, " \t; ", r.size);
    Dec_Field(s, " bytes\r\n\t; id=", static_cast<uint32_t>(k));
    Dec_Field(s, " ref=", r.use_count);
    // Members_Of may have fewer entries than there are structures; a structure past its end lists
    // no members.
    if (static_cast<size_t>(k) < st.Members_Of.size()) {
      const std::vector<int32_t>& members = st.Members_Of[static_cast<size_t>(k)];
      for (size_t i = 0; i < members.size(); ++i) {
        const Member_Record& m = st.Members[members[i]];
        const char* full = st.Members.Name(members[i]);
        bool dotted = false;
        for (uint32_t c = 0; c < st.Members.Name_Length(members[i]) && !dotted; ++c) dotted = full[c] == '.';
        // Members whose name has no dot are not listed.
        if (!dotted) continue;
        // A member's size runs to the next listed member's offset, or to the structure's size for
        // the last one. With members at 0 and 4 in a 12-byte structure, the sizes are 4 and 8. A
        // next offset that is not past this one gives 0.
        const uint32_t end = i + 1 < members.size() ? st.Members[members[i + 1]].offset : r.size;
        Member_Line(s, members[i], end > m.offset ? end - m.offset : 0);
      }
    }
    Text(s, "\r\nENDS\r\n\r\n");
  }
  Write_List("_stru.lst", s);
}

void Equ_Line(Byte_Sink& s, int32_t i) {
  const Symbol_Table<Equ_Record>& equates = Symbols.Equates;
  // Only the low 32 bits of the value are printed, once in hex with an "h" and once in decimal
  // after the ';'.
  const auto low = static_cast<uint32_t>(equates[i].value);
  Text(s, "\r\n");
  Name(s, equates.Name(i), equates.Name_Length(i));
  Pad(s, 6, equates.Name_Length(i));
  Text(s, "equ\t");
  Hex(s, low);
  Dec_Field(s, "h\t; ", low);
}

void Info_Equs() {
  Byte_Sink s;
  const Symbol_Table<Equ_Record>& equates = Symbols.Equates;
  Heading(s, static_cast<uint64_t>(equates.count + 1));
  for (int32_t i = 0; i <= equates.count; ++i) Equ_Line(s, i);
  Write_List("_equ.lst", s);
}

void Info_Enums() {
  Byte_Sink s;
  const Symbol_Table<Equ_Record>& equates = Symbols.Equates;
  uint32_t count = 0;
  for (int32_t i = 0; i <= equates.count; ++i) {
    // Only equates flagged as enum items are listed, each in the same line form as the equ list.
    if (!(equates[i].flags & Equ_Enum_Item)) continue;
    Equ_Line(s, i);
    ++count;
  }
  Heading(s, count);
  Write_List("_enum.lst", s);
}

void Info_Tokens() {
  Byte_Sink s;
  const Keyword_State& k = Keywords;
  // Keyword_Count is the last index, as with the symbol tables.
  Heading(s, static_cast<uint64_t>(k.Keyword_Count + 1));
  for (int32_t i = 0; i <= k.Keyword_Count; ++i) {
    const Keyword_Entry& e = k.Keywords[i];
    Text(s, "\r\n");
    // The number printed is the keyword's index in the table.
    Dec(s, static_cast<uint32_t>(i));
    s.U8('\t');
    Name(s, e.name, e.name_length);
    Pad(s, 3, e.name_length);
    Dec_Field(s, "\t\t ref=", e.use_count);
  }
  Write_List("_tkn.lst", s);
}

// The files, then their RadASM groups: 1-5 are fixed, a file without a
// directory is "Assembly" (2), each first directory name a group of its own
// from 6 on.
void Info_Files() {
  Byte_Sink s;
  const uint32_t count = File_Table_Size();
  Heading(s, count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string& name = File_Table_At(i).name;
    Text(s, "\r\n");
    // Files are numbered from 1, and the group lines below use the same numbers.
    Dec(s, i + 1);
    s.U8('=');
    Name(s, name.data(), static_cast<uint32_t>(name.size()));
  }
  // Groups 1 to 5 are these fixed names; directory groups are appended to this line as they are
  // first met.
  Text(s, "\r\nGroup=Added files,Assembly,Resources,Misc,Modules");
  std::unordered_map<std::string, uint32_t> directories;
  std::vector<uint32_t> group(count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string& name = File_Table_At(i).name;
    // Either slash ends the first directory name; a name without one is in group 2.
    const size_t slash = name.find_first_of("/\\");
    if (slash == std::string::npos) {
      group[i] = 2;
      continue;
    }
    const std::string directory = name.substr(0, slash);
    auto found = directories.find(directory);
    if (found == directories.end()) {
      // A new directory takes the next number from 6 in first-seen order, matching its place on
      // the Group line. For src/a, lib/b, src/c the groups are 6, 7 and 6.
      found = directories.emplace(directory, static_cast<uint32_t>(directories.size()) + 6).first;
      s.U8(',');
      Name(s, directory.data(), static_cast<uint32_t>(directory.size()));
    }
    group[i] = found->second;
  }
  for (uint32_t i = 0; i < count; ++i) {
    Text(s, "\r\n");
    Dec(s, i + 1);
    s.U8('=');
    Dec(s, group[i]);
  }
  Write_List("_files.lst", s);
}

void Info_Relocs() {
  Byte_Sink s;
  const Reloc_State& r = Relocs;
  // The heading appears only when there is at least one relocation.
  if (r.Reloc_Count) Heading(s, r.Reloc_Count);
  for (uint32_t i = 0; i < r.Reloc_Count; ++i) {
    // Each line is the address in hex, a TAB, then the type in decimal.
    Hex_Field(s, "\r\n", r.Reloc_Table[i].address);
    s.U8('\t');
    Dec(s, r.Reloc_Table[i].type);
  }
  Write_List("_reloc.lst", s);
}

void Info_Lines() {
  Byte_Sink s;
  // Each record prints its address (rva), source line, file id and section id.
  Heading(s, Line_Table_Size());
  for (uint32_t i = 0; i < Line_Table_Size(); ++i) {
    const Line_Record& l = Line_Table_At(i);
    Hex_Field(s, "\r\nrva=", l.address);
    Dec_Field(s, " ln=", l.line);
    Dec_Field(s, " \t fid=", l.file);
    Dec_Field(s, " sid=", l.section);
  }
  Write_List("_lines.lst", s);
}

}  // namespace

// ---- The -info text, in a list and in a section -----------------------------------

void Info_Ollydbg_Text(Byte_Sink& s) {
  const char* name = nullptr;
  uint32_t length = 0, address = 0, section = 0;
  // Each assembled proc comes first, followed by its assembled local labels; every assembled
  // global label follows after all procs.
  for (int32_t i = 0; Proc_At(i, &name, &length, &address, &section); ++i) {
    if (!Proc_Assembled(i)) continue;
    Address_Line(s, address, name, length);
    const char* label = nullptr;
    uint32_t label_length = 0, label_address = 0;
    for (uint32_t k = 0; Proc_Local_Label_At(i, k, &label, &label_length, &label_address); ++k)
      if (Proc_Local_Label_Assembled(i, k)) Address_Line(s, label_address, label, label_length);
  }
  const Symbol_Table<Label_Record>& labels = Symbols.Labels;
  for (int32_t i = 0; i <= labels.count; ++i)
    if (Label_Assembled(i)) Address_Line(s, labels[i].address, labels.Name(i), labels.Name_Length(i));
}

void Dir_Emit_Info(const Keyword_Entry* keyword) {
  // The parser mode is cleared before either outcome.
  Parser.Parser_Mode = 0;
  // With no section buffer to emit into, the run is stopped and the error names the directive's
  // keyword.
  if (!Section_Has_Buffer()) {
    Diag.Stop_Flag += 1;
    Error_Text("Attempt to generate code but no section is defined: ", keyword->name, keyword->name_length);
    return;
  }
  Byte_Sink s;
  Info_Ollydbg_Text(s);
  // A sink that could not grow is reported as a section memory error, and nothing is emitted.
  if (s.failed) {
    Error_Msg("Section, not enough memory. ");
    Diag.Stop_Flag += 1;
    return;
  }
  Emit_Bytes(s.data, s.size);
}

std::vector<std::string> Info_List_Names() {
  const Info_Flag_Set& f = Options.Info_Flags;
  // The order and suffixes here match those Info_Lists_Write uses, so each name is the file that
  // call writes.
  const std::pair<uint32_t, const char*> lists[] = {
      {f.info, "_info.lst"},   {f.info_proc, "_proc.lst"},   {f.info_stru, "_stru.lst"},
      {f.info_equ, "_equ.lst"}, {f.info_enum, "_enum.lst"},   {f.info_tkn, "_tkn.lst"},
      {f.info_files, "_files.lst"}, {f.info_reloc, "_reloc.lst"}, {f.info_lines, "_lines.lst"},
  };
  std::vector<std::string> names;
  for (const auto& [wanted, suffix] : lists)
    if (wanted) names.push_back(List_File_Name(suffix));
  return names;
}

void Info_Lists_Write() {
  const Info_Flag_Set& f = Options.Info_Flags;
  if (f.info) {
    Byte_Sink s;
    // The -info list holds the same text that `$emit_info` puts into a section.
    Info_Ollydbg_Text(s);
    Write_List("_info.lst", s);
  }
  if (f.info_proc) Info_Procs();
  if (f.info_stru) Info_Strucs();
  if (f.info_equ) Info_Equs();
  if (f.info_enum) Info_Enums();
  if (f.info_tkn) Info_Tokens();
  if (f.info_files) Info_Files();
  if (f.info_reloc) Info_Relocs();
  if (f.info_lines) Info_Lines();
}

void Info_Sections() {
  Byte_Sink s;
  const Section_State& st = Sections;
  // Section_Count is the last index; each line shows a section's rva, out, saved location and old
  // out in hex.
  for (int32_t i = 0; i <= st.Section_Count; ++i) {
    const Section_Record& r = st.Section_Table[i];
    Text(s, "\r\n");
    Dec(s, static_cast<uint32_t>(i));
    Text(s, " - ");
    Name(s, r.name, r.name_length);
    Hex_Field(s, "\t rva:", r.rva);
    Hex_Field(s, " out:", r.out);
    Hex_Field(s, " addr:", r.saved_location);
    Hex_Field(s, " old_out:", r.old_out);
  }
  // Passing false renames the file at once, so each pass's section list stays even when a later
  // pass fails.
  List_File_Write(Info_Sections_File_Name(Pass.Pass_Number), s, Messages, false);
}

std::string Info_Sections_File_Name(uint32_t pass) {
  char suffix[40];
  // Each pass gets its own file, numbered by the pass.
  Str_Format(suffix, sizeof suffix, "_sections_%u.lst", {pass});
  return List_File_Name(suffix);
}
