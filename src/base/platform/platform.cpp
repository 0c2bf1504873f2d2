// Platform layer over the C library.
#include "base/platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

Platform_State Platform;
Date_Time_Record Date_Time;

namespace {
// Once set by a failed write or close, this stays set until File_Failure_Reset, so one check after
// all output covers every write.
bool Write_Failed = false;
// While non-null, console output is appended to these strings instead of being written to
// descriptors 1 and 2.
std::string* Capture_Out = nullptr;
std::string* Capture_Err = nullptr;

// Not inlined: GCC's link-time view of a short constant text would take the
// 1 GiB chunk bound for a read past it.
[[gnu::noinline]] void Write_All(int fd, const char* text, size_t length) {
  // Loops until all is written, because a write may accept only part of a chunk; a call that
  // writes nothing drops the rest of the text.
  while (length > 0) {
    // At most 1 GiB a call: a write may take less than asked anyway.
    const size_t chunk = length < (size_t{1} << 30) ? length : (size_t{1} << 30);
    ssize_t n = ::write(fd, text, chunk);
    if (n <= 0) return;  // the console result is not acted upon
    text += n;
    length -= static_cast<size_t>(n);
  }
}
}  // namespace

// Passing nullptr for either stream sends it to its descriptor again.
void Console_Capture(std::string* out, std::string* err) {
  Capture_Out = out;
  Capture_Err = err;
}

void Sys_Write_Out(const char* text, uint32_t length) {
  if (Capture_Out) Capture_Out->append(text, length);
  else Write_All(1, text, length);
}

void Sys_Write_Err(const char* text, uint32_t length) {
  if (Capture_Err) Capture_Err->append(text, length);
  else Write_All(2, text, length);
}

void Print_Text(const char* text) { Sys_Write_Out(text, static_cast<uint32_t>(std::strlen(text))); }
void Print_Err(const char* text) { Sys_Write_Err(text, static_cast<uint32_t>(std::strlen(text))); }

namespace {
// Only freed blocks of 64 KiB or more are kept for reuse, at most 16 of them.
constexpr uint32_t Kept_Block_Minimum = 0x10000;
struct Kept_Block {
  void* block;
  uint32_t size;
};
Kept_Block Kept_Blocks[16];
uint32_t Kept_Count = 0;
}  // namespace

void* Mem_Alloc(uint32_t size) {
  // The total counts every request, even one served from a kept block.
  Platform.Mem_Total_Bytes += size;
  for (uint32_t i = 0; i < Kept_Count; ++i) {
    // Reuse needs the exact size given to Mem_Free; the found block's slot is refilled by the last
    // kept block.
    if (Kept_Blocks[i].size != size) continue;
    void* block = Kept_Blocks[i].block;
    Kept_Blocks[i] = Kept_Blocks[--Kept_Count];
    return block;
  }
  // A zero size asks for one byte.
  return std::malloc(size ? size : 1);
}

void* Mem_Alloc_Zero(uint32_t size) {
  Platform.Mem_Total_Bytes += size;
  // Kept blocks are never used here, since their old contents are not zero.
  return std::calloc(size ? size : 1, 1);
}

void Mem_Free(void* block, uint32_t /*tag*/, uint32_t size) {
  if (block && Platform.Keep_Large_Blocks && size >= Kept_Block_Minimum &&
      Kept_Count < sizeof Kept_Blocks / sizeof Kept_Blocks[0]) {
    Kept_Blocks[Kept_Count++] = Kept_Block{block, size};
    return;
  }
  std::free(block);
}

void Mem_Fill(void* block, uint8_t byte, uint32_t size) { std::memset(block, byte, size); }

File_Handle File_Open(char* path, File_Kind_Value* kind) {
  for (char* p = path; *p; ++p)
    if (*p == '\\') *p = '/';
  File_Kind_Value found = File_Absent;
  std::FILE* f = nullptr;
  // Without O_NONBLOCK a pipe with no writer would block the open for ever;
  // the type is known only once the file is open, from its descriptor.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) != 0) found = File_Absent;
    else if (S_ISREG(st.st_mode)) found = File_Regular;
    else found = S_ISDIR(st.st_mode) ? File_Directory : File_Other;
    // Only a regular file is returned, switched back to blocking reads; a directory or other kind
    // is closed, and only its kind is reported.
    if (found == File_Regular && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
      f = ::fdopen(fd, "rb");
    if (!f) {
      ::close(fd);
      // A regular file that could not be turned into a stream is reported as absent.
      if (found == File_Regular) found = File_Absent;
    }
  }
  if (kind) *kind = found;
  return f;
}

namespace {

// A write past the file-size limit (`ulimit -f`) would end the run by
// SIGXFSZ, with no message and a partial file left; ignored, it fails as a
// full disk does, and the run reports it and removes the file.
void Writes_Fail_At_Size_Limit() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction a = {};
  // A handler the caller already set for SIGXFSZ is left as it is.
  if (::sigaction(SIGXFSZ, nullptr, &a) == 0 && a.sa_handler == SIG_DFL) {
    a.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &a, nullptr);
  }
}

// Opened without waiting (a FIFO with no reader would block the open), then
// kept only when it is a file or a device; `extra` adds O_ flags.
File_Handle Create_Writable(const char* path, int extra, bool regular_only) {
  Writes_Fail_At_Size_Limit();
  const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | extra, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  std::FILE* f = nullptr;
  // With regular_only, devices are refused as well; any refused descriptor is closed and nullptr
  // returned.
  if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || (!regular_only && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))) &&
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    f = ::fdopen(fd, "w+b");
  if (!f) ::close(fd);
  return f;
}

}  // namespace

// Devices such as a terminal or a null device are allowed as output, unlike temporary files.
File_Handle File_Create(const char* path) { return Create_Writable(path, 0, false); }

namespace {

// The temporary files of the run, for a signal that ends it: fixed slots, so
// that the handler reads no memory that an allocation could move.
constexpr int Temp_Slots = 32;
constexpr size_t Temp_Path_Max = 4096;
char Temp_Paths[Temp_Slots][Temp_Path_Max];
volatile sig_atomic_t Temp_Used[Temp_Slots];
const int Temp_Signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction Temp_Previous[3];
bool Temp_Handlers = false;

void Temp_Signal(int sig) {
  for (int i = 0; i < Temp_Slots; ++i)
    if (Temp_Used[i]) ::unlink(Temp_Paths[i]);
  // The previous action is restored and the signal raised again, so the process ends as it would
  // have without this handler.
  for (int i = 0; i < 3; ++i)
    if (Temp_Signals[i] == sig) ::sigaction(sig, &Temp_Previous[i], nullptr);
  ::raise(sig);
}

// Clearing the slot means a later signal no longer unlinks that path.
void Temp_Forget(const char* path) {
  for (int i = 0; i < Temp_Slots; ++i)
    if (Temp_Used[i] && std::strcmp(Temp_Paths[i], path) == 0) Temp_Used[i] = 0;
}

}  // namespace

File_Handle File_Create_Temp(const char* path) {
  // The handlers are installed once, on the first temporary file, for SIGINT, SIGTERM and SIGHUP.
  if (!Temp_Handlers) {
    Temp_Handlers = true;
    struct sigaction a = {};
    a.sa_handler = Temp_Signal;
    sigemptyset(&a.sa_mask);
    for (int i = 0; i < 3; ++i) {
      // A signal the caller ignores stays ignored.
      if (::sigaction(Temp_Signals[i], nullptr, &Temp_Previous[i]) == 0 && Temp_Previous[i].sa_handler != SIG_IGN)
        ::sigaction(Temp_Signals[i], &a, nullptr);
    }
  }
  const size_t length = std::strlen(path);
  int slot = -1;
  for (int i = 0; i < Temp_Slots && slot < 0; ++i)
    if (!Temp_Used[i]) slot = i;
  // With no free slot or a path of 4096 bytes or more, the file is still created, only not removed
  // by a signal.
  if (slot >= 0 && length < Temp_Path_Max) {
    std::memcpy(Temp_Paths[slot], path, length + 1);
    Temp_Used[slot] = 1;
  }
  // O_NOFOLLOW makes the open fail when the path is a symbolic link.
  File_Handle f = Create_Writable(path, O_NOFOLLOW, true);
  if (!f) Temp_Forget(path);
  return f;
}

int File_Close(File_Handle h) {
  if (!h) return -1;
  const int r = std::fclose(static_cast<std::FILE*>(h));
  // A failed close counts as a write failure, since buffered data is written out at close.
  if (r != 0) Write_Failed = true;
  return r;
}

int64_t File_Size(File_Handle h) {
  auto* f = static_cast<std::FILE*>(h);
  // The position is left at the start; any failed seek or tell gives -1.
  if (::fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t size = ::ftello(f);
  if (::fseeko(f, 0, SEEK_SET) != 0) return -1;
  return size < 0 ? -1 : static_cast<int64_t>(size);
}

int File_Seek(File_Handle h, uint64_t offset) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return -1;
  return ::fseeko(static_cast<std::FILE*>(h), static_cast<off_t>(offset), SEEK_SET);
}

int File_Read(File_Handle h, void* buffer, uint32_t n) {
  if (n == 0) return 0;
  // Succeeds only when all n bytes were read; a short read gives 0.
  return std::fread(buffer, n, 1, static_cast<std::FILE*>(h)) == 1 ? 1 : 0;
}

int File_Write(File_Handle h, const void* buffer, uint32_t n) {
  if (n == 0) return 1;
  if (std::fwrite(buffer, n, 1, static_cast<std::FILE*>(h)) == 1) return 1;
  Write_Failed = true;
  return 0;
}

bool File_Exists(const char* path) {
  // True only when the file can be opened for reading, not merely when the path exists.
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

int File_Remove(const char* path) {
  const int r = std::remove(path);
  // The slot is cleared whether or not the removal worked.
  Temp_Forget(path);
  return r;
}

int File_Rename(const char* from, const char* to) {
  const int r = std::rename(from, to);
  // After a rename the file lives under `to`, so the old slot is cleared only on success.
  if (r == 0) Temp_Forget(from);
  return r;
}

File_Kind_Value File_Kind(const char* path, bool follow_link) {
  struct stat st;
  // With follow_link false, lstat makes a symbolic link itself report File_Other.
  if ((follow_link ? ::stat(path, &st) : ::lstat(path, &st)) != 0) return File_Absent;
  if (S_ISREG(st.st_mode)) return File_Regular;
  if (S_ISDIR(st.st_mode)) return File_Directory;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? File_Pipe : File_Other;
}

Follow_Result File_Follow_Links(const char* path, std::string* target) {
  constexpr int Max_Links = 40;      // as many as the system follows in one path
  constexpr size_t Path_Max = 4096;  // a longer path names no file
  std::string p = path;
  char text[Path_Max];
  // A relative target is joined to the directory of the link: "out/a.bin" pointing to "b.bin"
  // gives "out/b.bin"; a path with no slash takes the target as it is.
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // A 41st link in the chain is reported as a loop.
    if (links == Max_Links) return Follow_Loop;
    const ssize_t n = ::readlink(p.c_str(), text, sizeof text);
    // readlink does not terminate the text; a result that fills the whole buffer may be cut short,
    // so it is refused.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof text) return Follow_Unusable;
    const size_t slash = p.rfind('/');
    const bool relative = text[0] != '/' && slash != std::string::npos;
    const std::string next = (relative ? p.substr(0, slash + 1) : std::string()) + std::string(text, static_cast<size_t>(n));
    if (next.size() >= Path_Max) return Follow_Unusable;
    p = next;
  }
  *target = std::move(p);
  return Follow_Done;
}

namespace {
// N of /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N or /proc/<this
// process>/fd/N; -1 for any other path.
int Descriptor_Path(const std::string& p) {
  std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  size_t from = std::string::npos;
  for (const std::string& head : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                  std::string("/proc/thread-self/fd/"), own})
    if (p.compare(0, head.size(), head) == 0) from = head.size();
  // At most nine digits, so the number fits an int; "/dev/fd/" alone gives -1, and "/dev/fd/3x"
  // gives -1 in the loop.
  if (from == std::string::npos || from == p.size() || p.size() - from > 9) return -1;
  int fd = 0;
  for (size_t i = from; i < p.size(); ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    fd = fd * 10 + (p[i] - '0');
  }
  return fd;
}
}  // namespace

int File_Descriptor_Of(const char* path) {
  constexpr int Max_Links = 40;
  constexpr size_t Path_Max = 4096;
  std::string p = path;
  if (p == "/dev/stdout") return 1;
  if (p == "/dev/stderr") return 2;
  char text[Path_Max];
  // Each step first checks for a descriptor path, so a link to "/proc/self/fd/4" gives 4; at most
  // 41 paths are checked.
  for (int links = 0; links <= Max_Links; ++links) {
    const int fd = Descriptor_Path(p);
    if (fd >= 0) return fd;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    const ssize_t n = ::readlink(p.c_str(), text, sizeof text);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof text) return -1;
    const size_t slash = p.rfind('/');
    const bool relative = text[0] != '/' && slash != std::string::npos;
    p = (relative ? p.substr(0, slash + 1) : std::string()) + std::string(text, static_cast<size_t>(n));
  }
  return -1;
}

File_Handle File_Create_On_Descriptor(int fd) {
  Writes_Fail_At_Size_Limit();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) return nullptr;
  // The stream owns a copy at 3 or above with close-on-exec, so closing it leaves the caller's
  // descriptor, such as standard output, open.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return nullptr;
  std::FILE* f = ::fdopen(copy, "wb");
  if (!f) ::close(copy);
  return f;
}

namespace {
bool Identity_From(const struct stat& st, File_Identity* id) {
  id->device = static_cast<uint64_t>(st.st_dev);
  id->inode = static_cast<uint64_t>(st.st_ino);
  // Always true, so it can end the && chains of its callers.
  return true;
}
}  // namespace

bool File_Identity_Of(const char* path, File_Identity* id) {
  struct stat st;
  return ::stat(path, &st) == 0 && Identity_From(st, id);
}

bool File_Identity_Of_Handle(File_Handle h, File_Identity* id) {
  struct stat st;
  return h && ::fstat(::fileno(static_cast<std::FILE*>(h)), &st) == 0 && Identity_From(st, id);
}

void File_Failure_Reset() { Write_Failed = false; }
bool File_Failure() { return Write_Failed; }

void Get_Local_Time() {
  std::time_t now = std::time(nullptr);
  std::tm* t = std::localtime(&now);
  // When localtime fails, Date_Time keeps its earlier values.
  if (!t) return;
  // tm_year counts from 1900 and tm_mon from 0.
  Date_Time.year = static_cast<uint16_t>(t->tm_year + 1900);
  Date_Time.month = static_cast<uint16_t>(t->tm_mon + 1);
  Date_Time.day = static_cast<uint16_t>(t->tm_mday);
  Date_Time.hour = static_cast<uint16_t>(t->tm_hour);
  Date_Time.minute = static_cast<uint16_t>(t->tm_min);
  Date_Time.second = static_cast<uint16_t>(t->tm_sec);
}

uint32_t Clock_Ms() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // The milliseconds wrap modulo 2^32, so the difference of two readings stays right under
  // unsigned subtraction for spans under about 49 days.
  return static_cast<uint32_t>(static_cast<uint32_t>(tv.tv_sec) * 1000u +
                               static_cast<uint32_t>(tv.tv_usec / 1000));
}

// std::exit runs the atexit handlers and flushes open streams.
void Sys_Exit(int code) { std::exit(code); }

bool Env_Flag(const char* name) {
  const char* v = std::getenv(name);
  // Unset, empty or exactly "0" is false; any other value, even "00", is true.
  return v && v[0] && !(v[0] == '0' && v[1] == 0);
}
