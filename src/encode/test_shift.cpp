// TEST, the eight shifts and rotates, and SHLD/SHRD. TEST reuses the ALU
// workers where the forms agree; every other form is one /digit or /r
// instruction built on the encoding layer.
#include <utility>

#include "base/diag.h"
#include "encode/alu.h"
#include "encode/group_ops.h"
#include "lang/expr.h"
#include "model/relocs.h"
#include "model/sections.h"

namespace {

// Reported by the parameter handlers when Encode_Test or Encode_Shift returns false, and by
// Encode_Shld_Shrd when the count is neither a register nor an immediate.
constexpr const char* Msg_No_Form = "Can not encode parameter";
constexpr const char* Msg_Mismatch = "parameters have mismatched size.";
constexpr const char* Msg_Value = "ALU, value too big, can not be encoded.";
constexpr const char* Msg_Expecting_Cl = "SHIFT, expecting CL register";
// Passed to Emit_Imm8 for every shift count written as a byte: the C1h form and SHLD/SHRD by
// immediate.
constexpr const char* Msg_Count = "SHIFT, value too big, can not be encoded.";

// Clears the shared operand records before naming the first parse mode, so nothing from the
// previous statement reaches the encoders. The mode number is the mnemonic's only state until a
// handler sets Parser_Mode back to 0.
void Start(uint32_t mode) {
  Params_Reset();
  Parser.Parser_Mode = mode;
}

// CL is the 8-bit register whose low number is 1. A register of another size with that number,
// such as cx, fails the test.
bool Is_Cl(const Operand_Record& r) { return r.kind == Op_Reg && r.size == 8 && r.low() == 1; }

// ---- TEST -------------------------------------------------------------------------------

struct Test_Messages {
  const char* param1_size;     // reg,imm and local,imm in 64-bit code
  const char* direct_reg;      // [direct],reg: the register has no usable size
  const char* direct_imm;      // [direct],imm: neither keyword nor label gives a size
  const char* complex_size;    // [complex],imm: no size
  const char* frame_size;      // local,imm in 16- and 32-bit code
};

// Positional initialiser in field order. frame_size is used only outside 64-bit code; in 64-bit
// code Test_Frame_Imm reuses param1_size.
constexpr Test_Messages Test_Msg = {
    "Unknown parameter 1 size",
    "unknown parameter_2 size",
    "unknown parameter_1 size",
    "Mod_RM, [] has unknown size ",
    "Unknown or wrong param_1 size ",
};

// The immediate of an operand of `size` bits: an address has no place in
// an 8- or 16-bit field, and the value must fit (once sizes are known).
Operand_Record Test_Imm(uint32_t size) {
  Operand_Record imm = Op2();
  // The relocation is reported and the flag cleared, so the value goes on as a plain number. A 32-
  // or 64-bit field keeps the flag.
  if (imm.relocatable && size < 32) {
    Error_Msg(Msg_Reloc_Sizes);
    imm.relocatable = 0;
  }
  // Error_Final, not Error_Msg, is the report these encoders use where a value or size may only be
  // settled by a later pass.
  if (!Imm_Fits(imm.value, size)) Error_Final(Msg_Value);
  return imm;
}

// F7 /0 (F6 /0) with an immediate of the full operand size.
void Test_Mem_Imm(uint32_t size, const Operand_Record& mem) {
  const Operand_Record imm = Test_Imm(size);
  // The same byte count goes to Emit_Digit_Mem, as the bytes that follow the address, and to
  // Emit_Imm.
  const uint32_t bytes = Imm_Bytes(size);
  // F7 is passed for every size, with the size beside it, as in the register form below. Digit 0
  // selects TEST in the F6/F7 group.
  Emit_Digit_Mem(0xF7, 0, size, Mem_Operand_Of(mem), bytes);
  Emit_Imm(imm, bytes, size == 32);
}

void Test_Reg_Imm() {
  const Operand_Record& reg = Op1();
  // The size comes from the register alone; a size keyword can only confirm it.
  const uint32_t s = Register_Operand_Size(reg);
  if (!Size_Usable(s)) {
    Error_Msg(Test_Msg.param1_size);
    return;
  }
  // A keyword that disagrees with the register ends encoding here, with nothing written.
  if (Keyword_Contradicts(s)) return;
  const Operand_Record imm = Test_Imm(s);
  // The accumulator has its own forms without a ModRM byte: test al,5 is A8 05, and test eax,5 is
  // A9 followed by a 4-byte immediate.
  if (reg.low() == 0) {  // al, ax, eax, rax: A8h / A9h
    Inst_Head h;
    Head_Opcode(h, s == 8 ? 0xA8 : 0xA9);
    Head_Size(h, s);
    Head_Emit(h);
  } else {
    // Every other register goes through F7 /0 with ModRM. For example, test ecx,5 gives ModRM C1
    // (mode 11, digit 0, rm 1).
    Emit_Digit_Reg(0xF7, 0, s, reg, false);
  }
  // The immediate follows either form, at the width the register gives.
  Emit_Imm(imm, Imm_Bytes(s), s == 32);
}

// [direct],reg: the register gives the size; a 32-bit register in 16-bit
// code takes the 32-bit address form.
void Test_Direct_Reg() {
  const Operand_Record& reg = Op2();
  const uint32_t s = Register_Operand_Size(reg);
  if (!Size_Usable(s)) {
    Error_Msg(Test_Msg.direct_reg);
    return;
  }
  if (Keyword_Contradicts(s)) return;
  // The direct address may be a label with a size of its own, and that size is compared with the
  // register's.
  Label_Size_Agrees(Op1(), s);
  Mem_Operand m = Mem_Operand_Of(Op1());
  bool p66_first = false;
  if (Mode() == Code_16 && s == 32) {
    m.p67 = 1;
    m.width = 32;
    p66_first = true;
  }
  Inst_Head h;
  Head_Opcode(h, s == 8 ? 0x84 : 0x85);
  Head_Size(h, s);
  Head_Reg(h, reg.low(), reg.size, Rex_R);
  // Set only in the 32-bit-register case above, together with the address-size change.
  h.p66_first = p66_first ? 1 : 0;
  // The register number goes in ModRM.reg. No immediate follows, hence 0.
  Emit_Mem_Form(h, m, reg.low(), 0);
}

void Test_Direct_Imm() {
  const Operand_Record& mem = Op1();
  // Size order is a keyword first, then the label's own size. For example, test [count],5 with a
  // dword label count and no keyword takes 32 bits.
  uint32_t s = Keyword_Operand_Size();
  if (!s && Size_Usable(mem.size)) s = mem.size;
  // With neither, the report waits for a later pass, and encoding goes on at the default operand
  // size.
  if (!s) {
    Error_Final(Test_Msg.direct_imm);
    s = Default_Operand_Size();
  }
  Test_Mem_Imm(s, mem);
}

void Test_Complex_Imm() {
  uint32_t s = Keyword_Operand_Size();
  // Params.mem.implied_size is the size the bracketed expression carries. It is used only when no
  // keyword is given.
  if (!s && Size_Usable(Params.mem.implied_size)) s = Params.mem.implied_size;
  if (!s) {
    Error_Final(Test_Msg.complex_size);
    s = Default_Operand_Size();
  }
  Test_Mem_Imm(s, Op1());
}

void Test_Frame_Imm() {
  const Operand_Record& var = Op1();
  uint32_t s = Keyword_Operand_Size();
  if (!s && Size_Usable(var.size)) s = var.size;
  if (!s) {
    // Outside 64-bit code a frame variable gets its own message. The default size then lets
    // encoding go on.
    Error_Msg(Mode() == Code_64 ? Test_Msg.param1_size : Test_Msg.frame_size);
    s = Default_Operand_Size();
  }
  Test_Mem_Imm(s, var);
}

// The memory operand comes first; a register pair is written with the
// second register in ModRM.reg (test eax,ebx is 85 D8).
bool Encode_Test() {
  // Returning true marks the statement as handled, so Test_Param2 adds no second message while the
  // code mode is unknown.
  if (!Code_Mode_Known()) return true;
  Operand_Record& a = Op1();
  const Operand_Record& b = Op2();
  const bool reg = b.kind == Op_Reg;
  const bool imm = b.kind == Op_Imm;
  // TEST takes only a register or an immediate as its second operand. Returning false leads
  // Test_Param2 to report Msg_No_Form.
  if (!reg && !imm) return false;
  // For [reg], complex, local and argument memory, a keyword is checked against the register here.
  // [direct],reg does its own check in Test_Direct_Reg.
  if (reg && Is_Memory_Kind(a.kind) && a.kind != Op_Mem_Direct && Keyword_Contradicts(Register_Operand_Size(b)))
    return true;
  switch (a.kind) {
    case Op_Reg:
      if (imm) {
        Test_Reg_Imm();
      } else {
        // Params.op is swapped in place before the shared ALU worker reads it, to get the 85 D8
        // order described above. The records stay swapped afterwards.
        std::swap(Params.op[0], Params.op[1]);
        Encode_Reg_Reg(0x85);
      }
      return true;
    case Op_Mem_Reg:
      if (reg) Encode_Mem_Reg(0x85);
      else Encode_Mem_Imm(0xF7, 0);
      return true;
    case Op_Mem_Direct:
      if (reg) Test_Direct_Reg();
      else Test_Direct_Imm();
      return true;
    case Op_Mem_Complex:
      // Carries the evaluator's relocatable flag into the operand before either worker encodes it.
      a.relocatable |= Expr.Expr_Relocatable;
      if (reg) Encode_Complex_Reg(0x85);
      else Test_Complex_Imm();
      return true;
    case Op_Local:
    case Op_Arg:
      // The last argument is 1 for a local variable and 0 for an argument.
      if (reg) Encode_Frame_Reg(0x85, a.kind == Op_Local ? 1 : 0);
      else Test_Frame_Imm();
      return true;
    // An immediate or any other kind as the first operand has no TEST form. Returning false leads
    // to Msg_No_Form.
    default: return false;
  }
}

void Test_Param1(const char* text, uint32_t length) {
  // A result of 1 keeps the mode, so the next word adds to the first operand. Any other result
  // moves on to the second operand.
  if (Parse_Operand(text, length, &Op1()) != 1) Parser.Parser_Mode = Mode_Test_Param2;
}

void Test_Param1_Mem(const char* text, uint32_t length) {
  if (Parse_Operand_Mem(text, length, &Op1()) != 1) Parser.Parser_Mode = Mode_Test_Param2;
}

void Test_Param2(const char* text, uint32_t length) {
  const int result = Parse_Operand(text, length, &Op2());
  if (result == 1) return;
  Parser.Parser_Mode = 0;
  // Result 0 is a finished operand, and encoding runs only if the first operand was filled in. Any
  // other result ends the statement with nothing written.
  if (result == 0 && Op1().kind != Op_None && !Encode_Test()) Error_Msg(Msg_No_Form);
}

void Test_Param2_Mem(const char* text, uint32_t length) {
  // A bracketed second operand is reported, and the statement ends.
  Error_Text("TEST, can not encode this: ", text, length);
  Parser.Parser_Mode = 0;
}

// ---- Shifts and rotates --------------------------------------------------------------------

using Param1_Parser = int (*)(const char* text, uint32_t length);

// These adapters give every parse helper one signature so that Shift_Mnemonics can store them as
// pointers. As with Parse_Operand, a result of 1 is taken to mean more words are expected.
int Reg_Param1(const char* text, uint32_t length) { return Parse_Reg_Param1(text, length); }
int Mem_Param1(const char* text, uint32_t length) { return Parse_Mem_Param1(text, length); }
int Any_Param1(const char* text, uint32_t length) { return Parse_Operand(text, length, &Op1()); }
int Any_Param1_Mem(const char* text, uint32_t length) { return Parse_Operand_Mem(text, length, &Op1()); }
int Reg_Param2(const char* text, uint32_t length) { return Parse_Param2(text, length); }
int Any_Param2(const char* text, uint32_t length) { return Parse_Operand(text, length, &Op2()); }

struct Shift_Mnemonic {
  // The modes for reading the first and the second operand. Either one finds this row in
  // Current_Shift.
  uint32_t mode1, mode2;
  // The ModRM.reg digit under D1/D3/C1, from 0 for ROL through 7 for SAR, as listed in the table.
  uint32_t digit;
  // Parsers for a plain first word, a bracketed first operand, and the second operand.
  Param1_Parser word1, bracket1, word2;
  bool bracket1_waits;  // a modifier keyword before the [] keeps the first mode
};

// Rows differ in their parsers. ROL, RCL, RCR and SHR use the Parse_*Param* helpers throughout and
// always move on after a bracket. ROR reads a first word with Reg_Param1 and the rest with
// Parse_Operand_Mem and Parse_Operand. SHL, SAL and SAR use Parse_Operand and Parse_Operand_Mem
// throughout.
constexpr Shift_Mnemonic Shift_Mnemonics[] = {
    {Mode_Rol_Param1, Mode_Rol_Param2, 0, Reg_Param1, Mem_Param1, Reg_Param2, false},
    {Mode_Ror_Param1, Mode_Ror_Param2, 1, Reg_Param1, Any_Param1_Mem, Any_Param2, true},
    {Mode_Rcl_Param1, Mode_Rcl_Param2, 2, Reg_Param1, Mem_Param1, Reg_Param2, false},
    {Mode_Rcr_Param1, Mode_Rcr_Param2, 3, Reg_Param1, Mem_Param1, Reg_Param2, false},
    {Mode_Shl_Param1, Mode_Shl_Param2, 4, Any_Param1, Any_Param1_Mem, Any_Param2, true},
    {Mode_Shr_Param1, Mode_Shr_Param2, 5, Reg_Param1, Mem_Param1, Reg_Param2, false},
    {Mode_Sal_Param1, Mode_Sal_Param2, 6, Any_Param1, Any_Param1_Mem, Any_Param2, true},
    {Mode_Sar_Param1, Mode_Sar_Param2, 7, Any_Param1, Any_Param1_Mem, Any_Param2, true},
};

// A linear search by the current mode. It returns nullptr when no row owns the mode, and the shift
// handlers then do nothing.
const Shift_Mnemonic* Current_Shift() {
  const uint32_t mode = Parser.Parser_Mode;
  for (const Shift_Mnemonic& m : Shift_Mnemonics)
    if (m.mode1 == mode || m.mode2 == mode) return &m;
  return nullptr;
}

constexpr const char* Msg_Shift_Size = "SHIFT, unknown target size";
constexpr const char* Msg_Unknown_Size = "Mod_RM, [] has unknown size ";

// The operand size of the destination by its kind; 0 when the instruction
// must not be written.
uint32_t Shift_Target_Size(const Operand_Record& t) {
  // A size keyword, when given, decides the size for every memory kind; for a register it is only
  // checked.
  const uint32_t k = Keyword_Operand_Size();
  switch (t.kind) {
    case Op_Reg: {
      const uint32_t s = Register_Size_Named(t);
      if (!Size_Usable(s)) {
        Error_Msg("Unknown register size ");
        return 0;
      }
      return Keyword_Contradicts(s) ? 0 : s;  // `shl eax,byte 1` names a byte shift
    }
    case Op_Mem_Reg:
      if (k) return k;
      if (Mode() == Code_32) return t.size;  // the address register's width
      // In 16- and 64-bit code, [reg] without a keyword is reported, and the default size is used.
      Error_Msg(Msg_Shift_Size);
      return Default_Operand_Size();
    case Op_Mem_Direct:
      if (k) return k;
      // A direct label's own size is used when it is usable.
      if (Size_Usable(t.size)) return t.size;
      Error_Msg(Msg_Shift_Size);
      return Default_Operand_Size();
    case Op_Mem_Complex:
      if (k) return k;
      if (Size_Usable(Params.mem.implied_size)) return Params.mem.implied_size;
      // Left to a later pass, as with TEST's complex form.
      Error_Final(Msg_Unknown_Size);
      return Default_Operand_Size();
    case Op_Local:
    // Local and argument sizes come from Frame_Operand_Size, which is given the shift message.
    case Op_Arg: return Frame_Operand_Size(t, Msg_Shift_Size);
    default: return 0;
  }
}

// D1h by 1, D3h by CL, C1h with a count byte (any other constant that a
// byte holds; the processor masks the count anyway).
bool Encode_Shift(uint32_t digit) {
  if (!Code_Mode_Known()) return true;
  Operand_Record& t = Op1();
  const Operand_Record& count = Op2();
  // The destination must be a register or memory, and the count a register or an immediate.
  // Returning false makes Shift_Param2 report Msg_No_Form.
  if (t.kind != Op_Reg && !Is_Memory_Kind(t.kind)) return false;
  if (count.kind != Op_Reg && count.kind != Op_Imm) return false;
  if (t.kind == Op_Mem_Complex) t.relocatable |= Expr.Expr_Relocatable;
  const uint32_t s = Shift_Target_Size(t);
  // A size of 0 means the case was already reported or a keyword contradicted the register.
  // Returning true avoids a second message.
  if (!s) return true;
  // Defaults to the by-1 form with no count byte, so shl eax,1 is D1 E0.
  uint32_t opcode = 0xD1, count_bytes = 0;
  if (count.kind == Op_Reg) {
    if (!Is_Cl(count)) Error_Msg(Msg_Expecting_Cl);
    opcode = 0xD3;
  } else if (count.value != 1) {
    opcode = 0xC1;
    count_bytes = 1;
  }
  // The memory form is told how many count bytes follow the address.
  if (t.kind == Op_Reg) Emit_Digit_Reg(opcode, digit, s, t, false);
  else Emit_Digit_Mem(opcode, digit, s, Mem_Operand_Of(t), count_bytes);
  // Emit_Imm8 reports Msg_Count when the count does not fit a byte.
  if (count_bytes) Emit_Imm8(count, Msg_Count);
  return true;
}

void Shift_Param1(const char* text, uint32_t length) {
  const Shift_Mnemonic* m = Current_Shift();
  // The row's word parser fills operand 1. Unless it asks for more words, the count is read next.
  if (m && m->word1(text, length) != 1) Parser.Parser_Mode = m->mode2;
}

void Shift_Param1_Mem(const char* text, uint32_t length) {
  const Shift_Mnemonic* m = Current_Shift();
  if (!m) return;
  // The first mode stays only when the bracket parser wants more words and the row has
  // bracket1_waits set.
  if (m->bracket1(text, length) == 1 && m->bracket1_waits) return;
  Parser.Parser_Mode = m->mode2;
}

void Shift_Param2(const char* text, uint32_t length) {
  const Shift_Mnemonic* m = Current_Shift();
  if (!m) return;
  const int result = m->word2(text, length);
  if (result == 1) return;
  Parser.Parser_Mode = 0;
  // As for TEST, a result of 1 keeps reading, and 0 encodes once operand 1 exists. Anything else
  // ends the statement silently.
  if (result == 0 && Op1().kind != Op_None && !Encode_Shift(m->digit)) Error_Msg(Msg_No_Form);
}

void Shift_Param2_Mem(const char* text, uint32_t length) {
  // A bracketed count has no form.
  Error_Text("Can not use here: ", text, length);
  Parser.Parser_Mode = 0;
}

// ---- SHLD and SHRD -------------------------------------------------------------------------

struct Double_Shift {
  // Parse modes for the destination, the source register and the count.
  uint32_t mode1, mode2, mode3;
  uint32_t by_imm, by_cl;  // second opcode bytes
};

// SHLD is 0F A4 ib, or 0F A5 by CL. SHRD is 0F AC ib, or 0F AD by CL.
constexpr Double_Shift Double_Shifts[] = {
    {Mode_Shld_Param1, Mode_Shld_Param2, Mode_Shld_Param3, 0xA4, 0xA5},
    {Mode_Shrd_Param1, Mode_Shrd_Param2, Mode_Shrd_Param3, 0xAC, 0xAD},
};

// Any of the three modes selects the row. A nullptr makes the handlers return.
const Double_Shift* Current_Double_Shift() {
  const uint32_t mode = Parser.Parser_Mode;
  for (const Double_Shift& d : Double_Shifts)
    if (d.mode1 == mode || d.mode2 == mode || d.mode3 == mode) return &d;
  return nullptr;
}

void Encode_Shld_Shrd(const Double_Shift& d) {
  // This encoder returns void, so each rejection below reports its own message.
  if (!Code_Mode_Known()) return;
  Operand_Record& t = Op1();
  const Operand_Record& source = Op2();
  const Operand_Record& count = Params.op[2];
  if (t.kind != Op_Reg && !Is_Memory_Kind(t.kind)) {
    Error_Msg("Unknown parameter type");
    return;
  }
  if (source.kind != Op_Reg) {
    Error_Msg("Expecting register as param 2");
    return;
  }
  if (count.kind != Op_Reg && count.kind != Op_Imm) {
    Error_Msg(Msg_No_Form);
    return;
  }
  // The source register sets the size. SHLD and SHRD have no byte form, so 8 bits are refused.
  const uint32_t s = Register_Operand_Size(source);
  if (s == 8 || !Size_Usable(s)) {
    Error_Msg("Unknown register size ");
    return;
  }
  // A register destination must match the source exactly. A memory destination is compared only
  // with a size keyword, if one is given. For example, shld eax,bx,3 and shld word [x],eax,3 both
  // report a mismatch.
  if (t.kind == Op_Reg ? Register_Operand_Size(t) != s : Keyword_Operand_Size() && Keyword_Operand_Size() != s) {
    Error_Msg(Msg_Mismatch);
    return;
  }
  // For a register destination the keyword is checked as well; for memory, the comparison above
  // already did that.
  if (t.kind == Op_Reg && Keyword_Contradicts(s)) return;
  // A destination label with a size of its own is compared with the source size.
  Label_Size_Agrees(t, s);
  const bool by_cl = count.kind == Op_Reg;
  if (by_cl && !Is_Cl(count)) {
    Error_Msg(Msg_Expecting_Cl);
    return;
  }
  Inst_Head h;
  Head_Opcode2(h, 0x0F, by_cl ? d.by_cl : d.by_imm);
  Head_Size(h, s);
  // The source goes in ModRM.reg with REX.R, in both the register and the memory form.
  Head_Reg(h, source.low(), source.size, Rex_R);
  const uint32_t count_bytes = by_cl ? 0 : 1;
  if (t.kind == Op_Reg) {
    // The destination goes in ModRM.rm, so shld eax,ebx,4 is 0F A4 D8 04 (mode 11, reg 3, rm 0).
    Head_Reg(h, t.low(), t.size, Rex_B);
    Head_Emit(h);
    Emit_Modrm_Reg(source.low(), t.low());
  } else {
    if (t.kind == Op_Mem_Complex) t.relocatable |= Expr.Expr_Relocatable;
    // count_bytes tells the memory form that a count byte will follow.
    Emit_Mem_Form(h, Mem_Operand_Of(t), source.low(), count_bytes);
  }
  if (count_bytes) Emit_Imm8(count, Msg_Count);
}

void Double_Param1(const char* text, uint32_t length) {
  const Double_Shift* d = Current_Double_Shift();
  // Each result other than 1 advances, from destination to source to count.
  if (d && Parse_Operand(text, length, &Op1()) != 1) Parser.Parser_Mode = d->mode2;
}

void Double_Param1_Mem(const char* text, uint32_t length) {
  const Double_Shift* d = Current_Double_Shift();
  if (d && Parse_Operand_Mem(text, length, &Op1()) != 1) Parser.Parser_Mode = d->mode2;
}

void Double_Param2(const char* text, uint32_t length) {
  const Double_Shift* d = Current_Double_Shift();
  if (d && Parse_Operand(text, length, &Op2()) != 1) Parser.Parser_Mode = d->mode3;
}

void Double_Param3(const char* text, uint32_t length) {
  const Double_Shift* d = Current_Double_Shift();
  if (!d) return;
  const int result = Parse_Operand(text, length, &Params.op[2]);
  if (result == 1) return;
  Parser.Parser_Mode = 0;
  // Encodes only when destination and source were both parsed; the count is checked inside
  // Encode_Shld_Shrd.
  if (result == 0 && Op1().kind != Op_None && Op2().kind != Op_None) Encode_Shld_Shrd(*d);
}

// One handler per parse mode for a plain word; each mode of TEST, the shifts and SHLD/SHRD appears
// once.
constexpr Mode_Handler Words[] = {
    {Mode_Test_Param1, Test_Param1},   {Mode_Test_Param2, Test_Param2},
    {Mode_Rol_Param1, Shift_Param1},   {Mode_Rol_Param2, Shift_Param2},
    {Mode_Ror_Param1, Shift_Param1},   {Mode_Ror_Param2, Shift_Param2},
    {Mode_Rcl_Param1, Shift_Param1},   {Mode_Rcl_Param2, Shift_Param2},
    {Mode_Rcr_Param1, Shift_Param1},   {Mode_Rcr_Param2, Shift_Param2},
    {Mode_Shl_Param1, Shift_Param1},   {Mode_Shl_Param2, Shift_Param2},
    {Mode_Shr_Param1, Shift_Param1},   {Mode_Shr_Param2, Shift_Param2},
    {Mode_Sal_Param1, Shift_Param1},   {Mode_Sal_Param2, Shift_Param2},
    {Mode_Sar_Param1, Shift_Param1},   {Mode_Sar_Param2, Shift_Param2},
    {Mode_Shld_Param1, Double_Param1}, {Mode_Shld_Param2, Double_Param2}, {Mode_Shld_Param3, Double_Param3},
    {Mode_Shrd_Param1, Double_Param1}, {Mode_Shrd_Param2, Double_Param2}, {Mode_Shrd_Param3, Double_Param3},
};

// Handlers for a bracketed word. SHLD and SHRD accept brackets only for the destination, and TEST
// and the shifts send a bracket in their second mode to handlers that reject it.
constexpr Mode_Handler Brackets[] = {
    {Mode_Test_Param1, Test_Param1_Mem},   {Mode_Test_Param2, Test_Param2_Mem},
    {Mode_Rol_Param1, Shift_Param1_Mem},   {Mode_Rol_Param2, Shift_Param2_Mem},
    {Mode_Ror_Param1, Shift_Param1_Mem},   {Mode_Ror_Param2, Shift_Param2_Mem},
    {Mode_Rcl_Param1, Shift_Param1_Mem},   {Mode_Rcl_Param2, Shift_Param2_Mem},
    {Mode_Rcr_Param1, Shift_Param1_Mem},   {Mode_Rcr_Param2, Shift_Param2_Mem},
    {Mode_Shl_Param1, Shift_Param1_Mem},   {Mode_Shl_Param2, Shift_Param2_Mem},
    {Mode_Shr_Param1, Shift_Param1_Mem},   {Mode_Shr_Param2, Shift_Param2_Mem},
    {Mode_Sal_Param1, Shift_Param1_Mem},   {Mode_Sal_Param2, Shift_Param2_Mem},
    {Mode_Sar_Param1, Shift_Param1_Mem},   {Mode_Sar_Param2, Shift_Param2_Mem},
    {Mode_Shld_Param1, Double_Param1_Mem}, {Mode_Shrd_Param1, Double_Param1_Mem},
};

}  // namespace

// Each keyword only resets the operands and sets the first parse mode. The following words reach
// the handlers above through Test_Shift_Mode_Table.
void Inst_Test(const Keyword_Entry*) { Start(Mode_Test_Param1); }
void Inst_Rol(const Keyword_Entry*) { Start(Mode_Rol_Param1); }
void Inst_Ror(const Keyword_Entry*) { Start(Mode_Ror_Param1); }
void Inst_Rcl(const Keyword_Entry*) { Start(Mode_Rcl_Param1); }
void Inst_Rcr(const Keyword_Entry*) { Start(Mode_Rcr_Param1); }
void Inst_Shl(const Keyword_Entry*) { Start(Mode_Shl_Param1); }
void Inst_Shr(const Keyword_Entry*) { Start(Mode_Shr_Param1); }
void Inst_Sal(const Keyword_Entry*) { Start(Mode_Sal_Param1); }
void Inst_Sar(const Keyword_Entry*) { Start(Mode_Sar_Param1); }
void Inst_Shld(const Keyword_Entry*) { Start(Mode_Shld_Param1); }
void Inst_Shrd(const Keyword_Entry*) { Start(Mode_Shrd_Param1); }

// The table holds a name, then the word handlers and the bracket handlers with their counts. The
// last pair is empty.
extern const Mode_Table Test_Shift_Mode_Table = {
    "test, shifts", Words, sizeof(Words) / sizeof(Words[0]), Brackets, sizeof(Brackets) / sizeof(Brackets[0]),
    nullptr,        0,
};
