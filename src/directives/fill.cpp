// fb, fw, fd, fq and fs.
#include "directives/fill.h"

#include "base/diag.h"
#include "base/options.h"
#include "encode/modrm.h"
#include "lang/dispatch.h"
#include "lang/expr.h"
#include "lang/keywords.h"
#include "lang/operands.h"
#include "model/formats.h"
#include "model/sections.h"
#include "model/struc.h"
#include "model/symbols.h"

namespace {

// Holds the per-directive constants for one fill statement: the size of an item, the mode its
// value is read in, and its messages.
struct Fill_Kind {
  uint32_t unit;  // bytes per item; 0: the structure's size (fs)
  // Parser mode set once the count is accepted, so the next item is read as the fill value.
  uint32_t fill_mode;
  const char* unknown_count;
  const char* too_big;
  const char* in_struc;
  const char* unknown_value;
};

const Fill_Kind Fb{1, Mode_Fb_Fill, "FB, unknown count: ", "FB, count is too big for section memory: ",
                   "FB, can not use in structures: ", "FB, unknown fill data: "};
const Fill_Kind Fw{2, Mode_Fw_Fill, "FW, unknown count: ", "FW, count is too big for section memory: ",
                   "FW, can not use in structures: ", "FB, unknown fill data: "};
const Fill_Kind Fd{4, Mode_Fd_Fill, "FD, unknown count: ", "FD, count is too big for section memory: ",
                   "FD, can not use in structures: ", "FD, unknown fill data: "};
const Fill_Kind Fq{8, Mode_Fq_Fill, "FQ, unknown count: ", "FQ, count is too big for section memory: ",
                   "FQ, can not use in structures: ", "FQ, unknown fill data: "};
// With unit 0, Bytes_Per_Item takes the size that Fs_Struc stored in Fill.struc_size.
const Fill_Kind Fs{0, Mode_Fs_Fill, "FS, unknown count: ", "FS, count is too big for section memory: ",
                   "FS, can not use in structures: ", "FS, unknown fill data: "};

// Carries one statement across its parser steps. Fs_Struc sets struc_size, Fill_Count sets count,
// and Fill_Value reads both.
struct Fill_State {
  uint64_t count = 0;
  uint32_t struc_size = 0;
} Fill;

// An equate is tried before an expression. On a failed evaluation `*value` still receives the
// evaluator's value, and only the result tells whether it holds.
bool Value_Of(const char* text, uint32_t length, uint64_t* value, bool* address = nullptr) {
  if (address) *address = false;
  if (const int32_t equate = Equ_Find(text, length, value); equate >= 0) {
    // An equate of an image address is an address, as its label would be.
    if (address) *address = Equ_Address_Use(equate);
    return true;
  }
  Eval_Result r = Eval_Value(text, length);
  *value = r.value;
  if (address) *address = Expr.Expr_Relocatable != 0;
  return r.status == 0;
}

// Drops the pending label name and switches to the skip mode, so the statement goes no further.
void End_Statement() {
  Params.pending_name = nullptr;
  Params.pending_length = 0;
  Parser.Parser_Mode = Mode_Skip_Statement;
}

uint64_t Bytes_Per_Item(const Fill_Kind& k) { return k.unit ? k.unit : Fill.struc_size; }

// Rejects structures, reads the count, and checks that the whole fill fits before switching to the
// value mode.
void Fill_Count(const Fill_Kind& k, const char* text, uint32_t length) {
  if (Struc_Is_Open()) {
    Error_Text(k.in_struc, text, length);
    Diag.Stop_Flag += 1;
    End_Statement();
    return;
  }
  uint64_t count = 0;
  if (!Value_Of(text, length, &count)) {
    if (Pass.Pass_Number > 1) {
      Error_Text(k.unknown_count, text, length);
      End_Statement();
      return;
    }
    // A provisional count for pass 1 only, so that the layout can go on.
    count = 16;
  }
  // Every item is written: the bytes must exist before the first one is.
  const uint64_t unit = Bytes_Per_Item(k);
  // The count is rejected if it is negative as a signed number, or if its bytes pass 32 bits. For
  // fd, 0x40000000 exceeds 0xFFFFFFFF / 4 = 0x3FFFFFFF. With unit 0 (fs of a zero-sized structure)
  // the product is 0.
  if (static_cast<int64_t>(count) < 0 || (unit && count > 0xFFFFFFFFull / unit) ||
      !(Emit_Fits(static_cast<uint32_t>(count * unit)) || Emit_Room(static_cast<uint32_t>(count * unit)))) {
    Error_Text(k.too_big, text, length);
    Diag.Stop_Flag += 1;
    End_Statement();
    return;
  }
  Fill.count = count;
  Parser.Parser_Mode = k.fill_mode;
}

void Fill_Value(const Fill_Kind& k, const char* text, uint32_t length) {
  Parser.Parser_Mode = 0;
  const uint32_t unit = static_cast<uint32_t>(Bytes_Per_Item(k));
  // Cannot wrap, because Fill_Count limited count times unit to 32 bits.
  const uint32_t bytes = static_cast<uint32_t>(Fill.count * unit);
  Label_Define_Pending(8 * k.unit);  // fs: a structure's items have no scalar size
  uint64_t value = 0;
  bool address = false;
  Expr.Expr_Overflow = 0;
  if (!Value_Of(text, length, &value, &address)) {
    // Pass 1 keeps the layout; later passes know every symbol.
    if (Pass.Pass_Number == 1) Emit_Reserve(bytes);
    else Error_Text(k.unknown_value, text, length);
    return;
  }
  // Each item holds the value whole; a fill records no relocation, so an
  // address has a place only in a flat binary.
  const uint32_t item = k.unit ? k.unit : 1;
  // An 8-byte item holds any 64-bit pattern, so only an expression that wrapped is refused.
  if ((item < 8 && !Imm_Fits(value, item * 8)) || Expr.Expr_Overflow) Error_Final_Text("Fill, value does not fit the item: ", text, length);
  if (address && !Output_Is_Flat())
    Error_Final_Text("Data, item can not hold a relocatable address: ", text, length);
  if (k.unit <= 1) {
    Emit_Repeat(static_cast<uint8_t>(value), bytes);
    return;
  }
  // A block of whole items, written as often as it fits.
  uint8_t block[4096];
  // 4096 is a multiple of 2, 4 and 8, so every chunk ends on an item boundary. For fd 0x11223344
  // the block reads 44 33 22 11, repeated. Since `bytes` is a whole number of items, the last
  // chunk is whole too.
  for (uint32_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(value >> (8 * (i % k.unit)));
  uint32_t left = bytes;
  while (left) {
    const uint32_t n = left < sizeof block ? left : static_cast<uint32_t>(sizeof block);
    Emit_Bytes(block, n);
    left -= n;
  }
}

// The first step of fs, which reads the structure name before the count.
void Fs_Struc(const char* text, uint32_t length) {
  if (Struc_Is_Open()) {
    Error_Text("FQ, can not use in structures: ", text, length);
    Diag.Stop_Flag += 1;
    End_Statement();
    return;
  }
  uint32_t size = 0;
  if (!Struc_Size_Of_Name(text, length, &size)) {
    if (Pass.Pass_Number > 1) {
      Error_Text("FS, unknown structure: ", text, length);
      End_Statement();
      return;
    }
    // A provisional size for pass 1, as with the count.
    size = 16;
  }
  Fill.struc_size = size;
  Parser.Parser_Mode = Mode_Fs_Count;
}

void Fb_Count(const char* t, uint32_t n) { Fill_Count(Fb, t, n); }
void Fw_Count(const char* t, uint32_t n) { Fill_Count(Fw, t, n); }
void Fd_Count(const char* t, uint32_t n) { Fill_Count(Fd, t, n); }
void Fq_Count(const char* t, uint32_t n) { Fill_Count(Fq, t, n); }
void Fs_Count(const char* t, uint32_t n) { Fill_Count(Fs, t, n); }
void Fb_Fill(const char* t, uint32_t n) { Fill_Value(Fb, t, n); }
void Fw_Fill(const char* t, uint32_t n) { Fill_Value(Fw, t, n); }
void Fd_Fill(const char* t, uint32_t n) { Fill_Value(Fd, t, n); }
void Fq_Fill(const char* t, uint32_t n) { Fill_Value(Fq, t, n); }
void Fs_Fill(const char* t, uint32_t n) { Fill_Value(Fs, t, n); }

}  // namespace

// The keyword's first payload value is the mode its first item is read in.
void Dir_Fill(const Keyword_Entry* keyword) { Parser.Parser_Mode = keyword->payload[0]; }

namespace {
// Binds each mode to its handler. A fill steps from its count mode to its fill mode, and fs goes
// from structure to count to fill.
const Mode_Handler Words[] = {
    {Mode_Fb_Count, Fb_Count}, {Mode_Fb_Fill, Fb_Fill}, {Mode_Fw_Count, Fw_Count}, {Mode_Fw_Fill, Fw_Fill},
    {Mode_Fd_Count, Fd_Count}, {Mode_Fd_Fill, Fd_Fill}, {Mode_Fq_Count, Fq_Count}, {Mode_Fq_Fill, Fq_Fill},
    {Mode_Fs_Struc, Fs_Struc}, {Mode_Fs_Count, Fs_Count}, {Mode_Fs_Fill, Fs_Fill},
};
}  // namespace

extern const Mode_Table Fill_Mode_Table = {"fills", Words, sizeof(Words) / sizeof(Words[0]), nullptr, 0, nullptr, 0};

// Clears both the count and the structure size.
void Fill_Reset() { Fill = Fill_State{}; }
