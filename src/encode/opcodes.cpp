// Operand-less instructions. The handlers leave the statement at its start,
// so a prefix mnemonic combines with the instruction after it (`rep movsb`).
#include "encode/opcodes.h"

#include "base/diag.h"
#include "base/options.h"
#include "base/platform/platform.h"
#include "base/text.h"
#include "encode/control.h"
#include "encode/modrm.h"
#include "lang/keywords.h"
#include "model/sections.h"

namespace {
void Emit_Payload(const Keyword_Entry* k, uint32_t n) {
  uint8_t bytes[3];
  for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(k->payload[i]);
  Emit_Bytes(bytes, n);
}

// Operand-less forms of one operand width. The form of the width that is not
// the mode's own takes 66h; the ones 64-bit code does not have are refused.
struct Sized_Form {
  const char* name;
  uint32_t width;  // 16 or 32: the form's operand width; 0: the mode's own
  bool no_64;      // invalid in 64-bit code
};

constexpr Sized_Form Sized_Forms[] = {
    {"cbw", 16, false},    {"cwd", 16, false},    {"cwde", 32, false},  {"cdq", 32, false},
    {"pushad", 32, true},  {"popad", 32, true},   {"pusha", 0, true},   {"popa", 0, true},
    {"pushfd", 32, true},  {"popfd", 32, true},   {"iretd", 32, false}, {"scasd", 32, false},
    {"outsd", 32, false},  {"insd", 32, false},
};

const Sized_Form* Sized_Form_Of(const Keyword_Entry* k) {
  switch (k->payload[0]) {  // the opcodes of the sized forms; any other is none
    case 0x98: case 0x99: case 0x60: case 0x61: case 0x9C: case 0x9D: case 0xCF: case 0xAF: case 0x6F:
    case 0x6D: break;
    default: return nullptr;
  }
  for (const Sized_Form& f : Sized_Forms) {
    uint32_t i = 0;
    while (f.name[i] && i < k->name_length && f.name[i] == k->name[i]) ++i;
    if (!f.name[i] && i == k->name_length) return &f;
  }
  return nullptr;
}

// The BCD adjustments and INTO (CE; AAD D5 0A, AAM D4 0A) do not exist in
// 64-bit code: there their bytes would decode as nothing.
bool Invalid_In_64(const Keyword_Entry* k) {
  switch (k->payload[0]) {
    case 0x27: case 0x2F: case 0x37: case 0x3F: case 0xCE: case 0xD4: case 0xD5: return Mode() == Code_64;
    default: return false;
  }
}

bool Refused_In_Mode(const Keyword_Entry* k) {
  if (!Invalid_In_64(k)) return false;
  Error_Msg("Unknown encode for this mode (USE 64/32/16)");
  return true;
}
}  // namespace

// ---- LOCK ------------------------------------------------------------------------

// The processor takes LOCK only before a read-modify-write of memory: ADD ADC
// AND BTC BTR BTS CMPXCHG CMPXCHG8B CMPXCHG16B DEC INC NEG NOT OR SBB SUB XOR
// XADD XCHG with a memory destination; before anything else it faults (#UD).
// After `lock` the next statement is watched: when it is an instruction
// (on the same line or the next), its bytes are read back once it is done.

namespace {

struct Lock_Watch_State {
  uint32_t section = 0;
  uint32_t offset = 0;  // where the bytes after F0 start
  char name[32] = {};
  uint32_t name_length = 0;
};
Lock_Watch_State Lock_Watch;

bool Name_Is(const char* text, uint32_t length, const char* const* list) {
  for (; *list; ++list)
    if (Str_Equal_Lower(text, length, *list, Str_Len(*list))) return true;
  return false;
}

constexpr const char* Lockable_Names[] = {"add", "adc", "and", "btc", "btr", "bts", "cmpxchg", "cmpxchg8b",
                                          "cmpxchg16b", "dec", "inc", "neg", "not", "or", "sbb", "sub",
                                          "xor", "xadd", "xchg", nullptr};
// Prefixes that may stand between `lock` and its instruction.
constexpr const char* Prefix_Names[] = {"lock", "rep", "repz", "repnz", "repe", "repne", nullptr};
// Code keywords that are no instruction.
constexpr const char* Not_Instructions[] = {
    "db", "du", "dw", "dd", "dq", "do", "dt", "real4", "real8", "real10", "rb", "rw", "rd", "rq", "rt", "ro",
    "rs", "fb", "fw", "fd", "fq", "fs", "align", "invoke", "cinvoke", ".if", ".elseif", ".else", ".endif",
    "incbin", "incfrom", nullptr};
constexpr const char* Never_Locked[] = {"invoke", "cinvoke", ".if", ".elseif", ".else", "align", "rb", "rw",
                                        "rd", "rq", "rt", "ro", "rs", nullptr};

// 1: a lockable form with a memory destination; 0: a lockable instruction
// in a register form; -1: no lockable instruction.
int Lockable_Form(const uint8_t* p, uint32_t n) {
  uint32_t i = 0;
  auto prefix = [](uint8_t b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 ||
           b == 0x67 || b == 0xF0 || b == 0xF2 || b == 0xF3;
  };
  while (i < n && prefix(p[i])) ++i;
  if (i < n && Mode() == Code_64 && (p[i] & 0xF0) == 0x40) ++i;  // REX
  if (i >= n) return -1;
  const uint8_t op = p[i++];
  bool escape = false;
  uint8_t code = op;
  if (op == 0x0F) {
    if (i >= n) return -1;
    escape = true;
    code = p[i++];
  }
  if (i >= n) return -1;
  const uint8_t modrm = p[i];
  const uint32_t reg = (modrm >> 3) & 7;
  const bool memory = (modrm >> 6) != 3;
  bool lockable = false;
  if (!escape) {
    switch (code) {
      // ADD OR ADC SBB AND SUB XOR, r/m <- r; XCHG
      case 0x00: case 0x01: case 0x08: case 0x09: case 0x10: case 0x11: case 0x18: case 0x19:
      case 0x20: case 0x21: case 0x28: case 0x29: case 0x30: case 0x31: case 0x86: case 0x87:
        lockable = true; break;
      case 0x80: case 0x81: case 0x83: lockable = reg != 7; break;  // not CMP
      case 0xF6: case 0xF7: lockable = reg == 2 || reg == 3; break;  // NOT NEG
      case 0xFE: lockable = reg <= 1; break;                         // INC DEC
      case 0xFF: lockable = reg <= 1; break;
      // the same instructions toward a register, and their short forms
      case 0x02: case 0x03: case 0x0A: case 0x0B: case 0x12: case 0x13: case 0x1A: case 0x1B:
      case 0x22: case 0x23: case 0x2A: case 0x2B: case 0x32: case 0x33: case 0x04: case 0x05:
      case 0x0C: case 0x0D: case 0x14: case 0x15: case 0x1C: case 0x1D: case 0x24: case 0x25:
      case 0x2C: case 0x2D: case 0x34: case 0x35:
        return 0;
      default:
        if (code >= 0x90 && code <= 0x97) return 0;                     // XCHG with eAX
        if (code >= 0x40 && code <= 0x4F && Mode() != Code_64) return 0;  // INC, DEC r
        return -1;
    }
  } else {
    switch (code) {
      case 0xAB: case 0xB3: case 0xBB: case 0xB0: case 0xB1: case 0xC0: case 0xC1:
        lockable = true; break;                                  // BTS BTR BTC CMPXCHG XADD
      case 0xBA: lockable = reg >= 5; break;                    // BTS BTR BTC, imm8 (not BT)
      case 0xC7: lockable = reg == 1; break;                    // CMPXCHG8B, CMPXCHG16B
      default: return -1;
    }
  }
  if (!lockable) return -1;
  return memory ? 1 : 0;
}

// The watched instruction is done: its bytes tell what it is.
void Lock_Check() {
  Lock_Watch_State& w = Lock_Watch;
  Lock_Watch_Phase = Lock_Idle;
  const Section_State& s = Sections;
  if (!s.Section_Data_Base || s.Current_Section != w.section || s.Section_Write_Offset <= w.offset ||
      s.Section_Write_Offset > s.Capacity)
    return;
  const int form = Lockable_Form(s.Section_Data_Base + w.offset, s.Section_Write_Offset - w.offset);
  if (form == 1) return;
  if (form == 0 || Name_Is(w.name, w.name_length, Lockable_Names))
    Error_Text("LOCK, needs a memory destination: ", w.name, w.name_length);
  else
    Error_Text("LOCK, instruction can not be locked: ", w.name, w.name_length);
}

void Lock_Start() {
  // Bytes are final from pass 2 on (pass 1 may leave room for some forms).
  if (Pass.Pass_Number < 2) return;
  Lock_Watch_State& w = Lock_Watch;
  Lock_Watch_Phase = Lock_Awaiting;
  w.section = Sections.Current_Section;
  w.offset = Sections.Section_Write_Offset;
}

}  // namespace

void Lock_Before_Statement(const char* text, uint32_t length, bool keyword) {
  Lock_Watch_State& w = Lock_Watch;
  if (Lock_Watch_Phase == Lock_Checking) {
    Lock_Check();
    return;
  }
  if (Lock_Watch_Phase != Lock_Awaiting) return;
  if (keyword && Name_Is(text, length, Prefix_Names)) return;
  const Keyword_Entry* e = keyword ? Keywords.Keyword_Hit_Entry : nullptr;
  // Generated code, alignment and reserves put bytes after F0 that no
  // lockable instruction starts with; data may spell one out by hand.
  if (e && (e->kind & Kw_Code) && Name_Is(text, length, Never_Locked)) {
    Lock_Watch_Phase = Lock_Idle;
    Error_Text("LOCK, instruction can not be locked: ", text, length);
    return;
  }
  if (!e || !(e->kind & Kw_Code) || Name_Is(text, length, Not_Instructions) || length >= sizeof w.name) {
    Lock_Watch_Phase = Lock_Idle;  // no instruction follows: nothing to tell
    return;
  }
  for (uint32_t i = 0; i < length; ++i) w.name[i] = text[i];
  w.name_length = length;
  Lock_Watch_Phase = Lock_Checking;
}

void Lock_Line_End() {
  if (Lock_Watch_Phase == Lock_Checking) Lock_Check();
}

void Lock_Reset() {
  Lock_Watch_Phase = Lock_Idle;
  Lock_Watch = Lock_Watch_State{};
}

void Inst_Opcode1(const Keyword_Entry* keyword) {
  if (Refused_In_Mode(keyword)) return;
  const Sized_Form* f = Sized_Form_Of(keyword);
  if (!f) {
    if (keyword->payload[0] == 0xCB) Frame_Exit_Check("RETF, can not leave a PROC with a frame or USES: ");
    Emit_Payload(keyword, 1);
    if (keyword->payload[0] == 0xF0) Lock_Start();
    return;
  }
  if (!Code_Mode_Known()) return;
  if (f->no_64 && Mode() == Code_64) {
    Error_Msg("Unknown encode for this mode (USE 64/32/16)");
    return;
  }
  Inst_Head h;
  Head_Opcode(h, keyword->payload[0]);
  if (f->width) Head_Size(h, f->width);
  Head_Emit(h);
}
void Inst_Opcode2(const Keyword_Entry* keyword) {
  if (Refused_In_Mode(keyword)) return;
  Emit_Payload(keyword, 2);
}
void Inst_Opcode3(const Keyword_Entry* keyword) {
  // A form that starts with REX (sysexit64) exists in 64-bit code only:
  // elsewhere 48h is `dec eax`. So does SWAPGS (0F 01 F8).
  const uint32_t* p = keyword->payload;
  const bool only_64 = (p[0] & 0xF0u) == 0x40u || (p[0] == 0x0F && p[1] == 0x01 && p[2] == 0xF8);
  if (only_64 && Code_Mode_Known() && Mode() != Code_64) {
    Error_Msg("Unknown encode for this mode (USE 64/32/16)");
    return;
  }
  Emit_Payload(keyword, 3);
}

void Dir_Time(const Keyword_Entry*) {
  const Date_Time_Record& d = Date_Time;
  const uint16_t words[8] = {d.year, d.month, 0, d.day, d.hour, d.minute, d.second, 0};
  uint8_t bytes[16];
  for (int i = 0; i < 8; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  Emit_Bytes(bytes, 16);
}

void Emit_Fill(uint32_t n) { Emit_Repeat(0x90, n); }
