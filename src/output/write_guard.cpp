// The files a run reads and the files it will write, by identity.
#include "output/write_guard.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/diag.h"
#include "base/options.h"

namespace {

struct Target {
  std::string name;
  const char* component;
  File_Identity id;
};

struct Identity_Hash {
  size_t operator()(const File_Identity& id) const {
    return std::hash<uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
  }
};

// Where a file of the run went: its folder (by identity when it exists)
// and its own name; `name` is the file's name as the run knows it.
struct Place {
  File_Identity folder;
  bool folder_known = false;
  std::string folder_name, base, name;
  bool operator==(const Place& o) const {
    return base == o.base && folder_known == o.folder_known &&
           (folder_known ? folder == o.folder : folder_name == o.folder_name);
  }
};

struct Write_Guard_State {
  std::unordered_set<File_Identity, Identity_Hash> reads;  // a file included again is found at once
  std::vector<Target> targets;       // the names known before the first pass that exist
  std::vector<Place> written;        // the files the run has written or holds
  bool clashed = false;
};
Write_Guard_State Guard;

bool Is_Read(const File_Identity& id) { return Guard.reads.count(id) != 0; }

std::string Clash_Text(const char* component, const char* what, const std::string& name) {
  return std::string(component) + what + name;
}

}  // namespace

void Write_Guard_Reset() { Guard = Write_Guard_State{}; }

bool Write_Guard_Start(const std::vector<Run_File_Name>& targets) {
  Write_Guard_Reset();
  // The input is read with '\\' taken as '/', as every source file is.
  std::string source = Input_File_Name();
  for (char& c : source)
    if (c == '\\') c = '/';
  File_Identity input;
  if (File_Identity_Of(source.c_str(), &input)) Guard.reads.insert(input);
  for (const Run_File_Name& t : targets) {
    File_Identity id;
    if (File_Identity_Of(t.name.c_str(), &id)) Guard.targets.push_back({t.name, t.component, id});
  }
  for (const Target& t : Guard.targets) {
    if (!Is_Read(t.id)) continue;
    Guard.clashed = true;
    Error_Plain(Clash_Text(t.component, " is the input file: ", t.name).c_str());
  }
  return !Guard.clashed;
}

bool Write_Guard_Read(File_Handle f) {
  File_Identity id;
  if (!File_Identity_Of_Handle(f, &id) || Is_Read(id)) return true;
  Guard.reads.insert(id);
  bool ok = true;
  for (const Target& t : Guard.targets) {
    if (!(t.id == id)) continue;
    Guard.clashed = true;
    ok = false;
    const std::string text = Clash_Text(t.component, " is a file the source reads: ", "");
    Error_Text(text.c_str(), t.name.c_str(), static_cast<uint32_t>(t.name.size()));
  }
  return ok;
}

bool Write_Guard_Allows(const char* target, const char* component) {
  if (Guard.clashed) return false;
  File_Identity id;
  if (!File_Identity_Of(target, &id) || !Is_Read(id)) return true;
  Guard.clashed = true;
  Error_Plain(Clash_Text(component, " is a file the source reads: ", target).c_str());
  return false;
}

bool Write_Guard_Claim(const std::string& target, const char* component, const std::string& name) {
  Place p;
  const size_t slash = target.rfind('/');
  p.folder_name = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  p.base = slash == std::string::npos ? target : target.substr(slash + 1);
  p.folder_known = File_Identity_Of(p.folder_name.c_str(), &p.folder);
  p.name = name;
  for (const Place& w : Guard.written) {
    if (!(w == p)) continue;
    if (w.name == name) return true;  // the same file again (a listing of each pass)
    Guard.clashed = true;
    Error_Plain(Clash_Text(component, " is another file of this run: ", name).c_str());
    return false;
  }
  Guard.written.push_back(std::move(p));
  return true;
}
