// libFuzzer target: arbitrary bytes as a source file, assembled in-process.
// The first byte picks the output format (its value less '0', modulo the
// number of formats: '0' binary, '1' PE32 ...), so that every writer is
// fuzzed; the second picks the listing, lists or debug symbols written
// beside it ('0' none, '1' -list, '2' -list_pass, '3' -info_all,
// '4' -info_lines, '5' -dbg, '6' -dbg2); the rest is the source (every file
// of the corpus begins with these two bytes). Any crash, leak, hang or
// sanitizer report is a fault, and so is any difference between a run with
// the assembler's short cuts and one without them (QRN_NO_CACHE=1): console
// text, exit code, output bytes and every file written beside the output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/driver.h"
#include "base/lookup_tape.h"
#include "base/platform/platform.h"
#include "model/sections.h"

namespace {
// A folder of its own for the source and output files. The working directory
// stays as it is, so that corpus paths given relative to it keep working.
std::string Work_Directory() {
  // In memory where the machine has it: rewriting the input and output files
  // on a disk file system (truncation flushes them) cost more than assembling.
  char shm[] = "/dev/shm/qrn_fuzz_XXXXXX";
  char tmp[] = "/tmp/qrn_fuzz_XXXXXX";
  const char* made = mkdtemp(shm);
  if (!made) made = mkdtemp(tmp);
  if (!made) std::abort();
  static std::string folder = made;
  std::atexit([] {  // a run that ends normally leaves nothing behind
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  return made;
}

// The format options, by the first byte of the input.
const char* const Formats[][2] = {
    {"-binary", nullptr}, {"-pe32", nullptr}, {"-pe64", nullptr}, {"-pe32", "-dll"},   {"-pe64", "-dll"},
    {"-omf32", nullptr},  {"-coff", nullptr}, {"-coff64", nullptr}, {"-elf32", nullptr}, {"-elf64", nullptr},
    {"-mac32", nullptr},
};
constexpr size_t Format_Count = sizeof Formats / sizeof Formats[0];

// The side files, by the second byte.
const char* const Side_Options[] = {nullptr, "-list", "-list_pass", "-info_all", "-info_lines", "-dbg", "-dbg2"};
constexpr size_t Side_Count = sizeof Side_Options / sizeof Side_Options[0];

std::string Read_File(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

struct Run {
  int exit_code;
  std::string out, err;
  std::map<std::string, std::string> files;  // what the run left in the folder, by name
};

// Takes every file but the source out of the folder (into `files` when given),
// so that nothing piles up from one input to the next.
void Collect(const std::string& dir, const std::string& source, std::map<std::string, std::string>* files) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string path = entry.path().string();
    if (path == source) continue;
    if (files) (*files)[entry.path().filename().string()] = Read_File(path);
    std::filesystem::remove_all(entry.path(), ec);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto* format = Formats[static_cast<uint8_t>(data[0] - '0') % Format_Count];
  const char* side = Side_Options[static_cast<uint8_t>(data[1] - '0') % Side_Count];
  data += 2;
  size -= 2;
  static std::string dir = Work_Directory();
  static std::string home = std::filesystem::current_path().string();
  // Small first section buffers: most inputs write a few bytes, and a fresh
  // megabyte per section and input was most of the time per input.
  Section_First_Bytes = 0x10000;
  Platform.Keep_Large_Blocks = 1;
  Lookup_Tape.replay_bytes = 0;  // later passes replay, whatever the tables' size
  static std::string source = dir + "/fuzz.asm", output = dir + "/fuzz.bin";
  std::FILE* f = std::fopen(source.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  static std::string a3 = source, a4 = output;  // writable copies for argv
  a3 = source;
  a4 = output;
  static std::string f0, f1, f2;  // writable copies of the options
  f0 = format[0];
  f1 = format[1] ? format[1] : "";
  f2 = side ? side : "";
  char a0[] = "qrn_asm", a1[] = "-q";
  std::vector<char*> argv = {a0, a1, f0.data()};
  if (format[1]) argv.push_back(f1.data());
  if (side) argv.push_back(f2.data());
  argv.insert(argv.end(), {a3.data(), a4.data(), nullptr});
  auto assemble = [&]() {
    Run r;
    Collect(dir, source, nullptr);
    Console_Capture(&r.out, &r.err);
    // Files named apart from the output (-list_pass's per-pass listings) go
    // to the working folder: the run's own folder while it runs.
    if (chdir(dir.c_str()) != 0) std::abort();
    r.exit_code = Main_Driver(static_cast<int>(argv.size() - 1), argv.data());
    if (chdir(home.c_str()) != 0) std::abort();
    Console_Capture(nullptr, nullptr);
    Collect(dir, source, &r.files);
    return r;
  };
  const Run with = assemble();
  setenv("QRN_NO_CACHE", "1", 1);
  const Run without = assemble();
  unsetenv("QRN_NO_CACHE");
  if (with.exit_code != without.exit_code || with.out != without.out || with.err != without.err ||
      with.files != without.files) {
    std::fprintf(stderr, "the short cuts change the result (exit %d / %d)\n", with.exit_code, without.exit_code);
    std::abort();
  }
  return 0;
}
