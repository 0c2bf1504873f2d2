// The files of a run: the output and the side files (listing, info lists),
// each written under a temporary name beside its target and renamed at the
// run's end, or removed.
#include "output/files.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/diag.h"
#include "base/options.h"
#include "base/platform/platform.h"
#include "base/text.h"
#include "output/write_guard.h"

Output_State Output;

namespace {

constexpr const char* Msg_Create = "Output: can not create file\r\n";
constexpr const char* Msg_Write = "Output: can not write file\r\n";
constexpr size_t Component_Max = 255;  // bytes of one name in a path

// A file of this run written under its temporary name, waiting for the run's
// end; an empty `temp` asks for an older target to be removed.
struct Held_File {
  std::string temp, target, failure;  // failure: what a failed rename reports
};

// The file being written: the target's name, or its temporary one.
struct Output_File_State {
  std::string path, target;  // target: the output name with its links followed
  bool created = false;
  bool in_place = false;
  bool reported = false;
  uint32_t errors_before = 0;  // Error_Count when the writer started
};

struct Run_Files_State {
  std::vector<Held_File> held;
  uint32_t temp_serial = 0;
  Output_File_State out;
};
Run_Files_State Files;

// A later file for the same target (a listing of every pass) replaces the
// one held before.
void Hold(Held_File file) {
  std::vector<Held_File>& held = Files.held;
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i].target != file.target) continue;
    if (!held[i].temp.empty() && held[i].temp != file.temp) File_Remove(held[i].temp.c_str());
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  held.push_back(std::move(file));
}

void Report_Write_Failure() {
  if (Files.out.reported) return;
  Files.out.reported = true;
  Error_Plain(Msg_Write);
}

void Report_Named(const char* message, const std::string& name) {
  std::string text = std::string(message) + name;
  Error_Plain(text.c_str());
}

}  // namespace

void Output_File_End() {
  const uint32_t errors_before = Files.out.errors_before;
  if (!Files.out.created) {
    // A writer that wrote its target itself: a failed write still fails the
    // run and leaves no broken file.
    if (!File_Failure()) return;
    Report_Write_Failure();
    if (File_Kind(Output_File_Name(), false) == File_Regular) File_Remove(Output_File_Name());
    return;
  }
  Files.out.created = false;
  bool ok = !File_Failure() && Diag.Error_Count == errors_before;
  if (!ok && File_Failure()) Report_Write_Failure();
  if (Files.out.in_place) return;
  if (ok) Hold({Files.out.path, Files.out.target, Msg_Write});
  else File_Remove(Files.out.path.c_str());
}

void Output_File_Remove_Old() {
  if (!Write_Guard_Allows(Output_File_Name(), "Output: output file")) return;
  if (File_Descriptor_Of(Output_File_Name()) >= 0) return;  // a file the run was given open stays
  std::string target;
  if (File_Follow_Links(Output_File_Name(), &target) == Follow_Done && File_Kind(target.c_str(), false) == File_Regular)
    Hold({"", target, ""});
}

namespace {

// Where a file of the run goes: a device is written in place; a file is
// written beside the file its name leads to through links, and renamed onto
// it. A descriptor's name (/dev/stdout) is written through that descriptor,
// where it stands: its link text is no name to write beside. A pipe or a
// loop of links is refused as `component` + why + name (false), and so is a
// link that leads to no name a file can have (reported as `create_failure`).
struct Write_Target {
  std::string target, path;
  File_Kind_Value kind = File_Absent;
  bool in_place = false;
  int descriptor = -1;
};

// The file handle for a target that Write_Target_Of allowed.
File_Handle Write_Target_Create(const Write_Target& t) {
  if (t.kind == File_Directory) return No_File;
  if (t.descriptor >= 0) return File_Create_On_Descriptor(t.descriptor);
  return t.in_place ? File_Create(t.path.c_str()) : File_Create_Temp(t.path.c_str());
}

bool Write_Target_Of(const std::string& name, const char* component, const std::string& create_failure,
                     Write_Target* t) {
  t->descriptor = File_Descriptor_Of(name.c_str());
  if (t->descriptor >= 0) {
    t->kind = File_Kind(name.c_str(), true);
    if (t->kind == File_Pipe) {
      Report_Named((std::string(component) + " is a pipe or socket: ").c_str(), name);
      return false;
    }
    t->in_place = true;
    t->target = t->path = name;
    return Write_Guard_Allows(t->path.c_str(), component);
  }
  // What the system finds at the name first: some links (a descriptor's)
  // lead to a pipe or device by no name that could be followed here.
  t->kind = File_Kind(name.c_str(), true);
  if (t->kind == File_Other || t->kind == File_Directory) {
    t->in_place = t->kind == File_Other;
    t->target = t->path = name;
    return Write_Guard_Allows(t->path.c_str(), component);
  }
  Follow_Result followed = t->kind == File_Pipe ? Follow_Done : File_Follow_Links(name.c_str(), &t->target);
  if (followed == Follow_Unusable) {
    Error_Plain(create_failure.c_str());
    return false;
  }
  if (followed == Follow_Done && t->kind != File_Pipe) t->kind = File_Kind(t->target.c_str(), false);
  if (followed == Follow_Loop || t->kind == File_Pipe || t->kind == File_Other) {
    const char* why = followed == Follow_Loop ? " is a loop of links: " : " is a pipe or socket: ";
    Report_Named((std::string(component) + why).c_str(), name);
    return false;
  }
  t->path = Temp_File_Name(t->target);
  return Write_Guard_Allows(t->path.c_str(), component) && Write_Guard_Claim(t->target, component, name);
}

}  // namespace

std::string Temp_File_Name(const std::string& target) {
  const size_t slash = target.rfind('/');
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  const char suffix[] = ".part";
  if (target.size() - from + sizeof suffix - 1 <= Component_Max) return target + suffix;
  // A name near the limit keeps fewer of its bytes, and a number of this
  // run so that two such names do not meet.
  char tag[16];
  Str_Format(tag, sizeof tag, "~%u", {Files.temp_serial++});
  const size_t keep = Component_Max - (sizeof suffix - 1) - Str_Len(tag);
  return target.substr(0, from + keep) + tag + suffix;
}

Side_File Side_File_Create(const std::string& target, const char* create_message) {
  Side_File s;
  s.name = target;
  // The message's component ("Listing", "Info list") names a refusal too.
  const char* comma = create_message;
  while (*comma && *comma != ',') ++comma;
  const std::string component = std::string(create_message, comma) + ", list file";
  Write_Target t;
  if (!Write_Guard_Allows(target.c_str(), component.c_str()) ||
      !Write_Target_Of(target, component.c_str(), create_message + target, &t))
    return s;
  s.target = t.target;
  s.path = t.path;
  s.in_place = t.in_place;
  // A name longer than a name may be could be written only under its
  // temporary name.
  const size_t slash = s.target.rfind('/');
  const bool too_long = s.target.size() - (slash == std::string::npos ? 0 : slash + 1) > Component_Max;
  s.handle = too_long ? No_File : Write_Target_Create(t);
  if (s.handle == No_File) Report_Named(create_message, target);
  return s;
}

bool Side_File_Finish(Side_File& s, bool complete, bool at_run_end, const char* write_message) {
  if (s.handle == No_File) return false;
  bool ok = File_Close(s.handle) == 0 && complete;
  s.handle = No_File;
  if (!s.in_place) {
    if (ok && at_run_end) {
      Hold({s.path, s.target, std::string(write_message) + s.name});
      return true;
    }
    if (ok && File_Rename(s.path.c_str(), s.target.c_str()) != 0) ok = false;
    if (!ok) File_Remove(s.path.c_str());
  }
  if (!ok) Report_Named(write_message, s.name);
  return ok;
}

void Run_Files_Finish(bool succeeded) {
  std::vector<Held_File> held;
  held.swap(Files.held);
  Files.temp_serial = 0;
  size_t done = 0;
  for (; succeeded && done < held.size(); ++done) {
    const Held_File& h = held[done];
    if (h.temp.empty()) {
      File_Remove(h.target.c_str());
      continue;
    }
    if (File_Rename(h.temp.c_str(), h.target.c_str()) == 0) continue;
    Error_Plain(h.failure.c_str());
    break;
  }
  // A failed run: no file of its own takes a name, and those that did go.
  const bool all = done == held.size();
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i].temp.empty()) continue;
    if (i >= done) File_Remove(held[i].temp.c_str());
    else if (!all) File_Remove(held[i].target.c_str());
  }
}

void* Output_Create(const char* failure) {
  const char* name = Output_File_Name();
  const char* create_failure = failure ? failure : Msg_Create;
  Write_Target t;
  if (!Write_Guard_Allows(name, "Output: output file") ||
      !Write_Target_Of(name, "Output: output file", create_failure, &t))
    return nullptr;
  Files.out.in_place = t.in_place;
  Files.out.path = t.path;
  Files.out.target = t.target;
  File_Handle f = Write_Target_Create(t);
  if (f == No_File) {
    Error_Plain(create_failure);
    return nullptr;
  }
  Files.out.created = true;
  return f;
}

bool Output_Close(void* handle) {
  const bool ok = File_Close(handle) == 0 && !File_Failure();
  if (!ok) Report_Write_Failure();
  return ok;
}

bool Output_File_Write(void* handle, const void* data, uint32_t n) {
  if (n == 0) return true;
  if (File_Write(handle, data, n) != 1) return false;
  Output.Output_Byte_Count += n;
  return true;
}

void Output_File_Begin() {
  Output.Output_Byte_Count = 0;
  Files.out = Output_File_State{};
  Files.out.errors_before = Diag.Error_Count;
  File_Failure_Reset();
}

void Run_Files_Reset() {
  Output = Output_State{};
  Files = Run_Files_State{};
  Write_Guard_Reset();
}
