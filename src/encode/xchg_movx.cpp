// XCHG (87h, 86h for bytes; never the 90h+r short form) and MOVSX/MOVZX
// (0F BE/BF, 0F B6/B7; 63h for a 32-bit source of movsx in 64-bit code).
// The first operand is always a general register in ModRM.reg.
#include "base/diag.h"
#include "base/options.h"
#include "encode/group_ops.h"
#include "lang/expr.h"
#include "model/sections.h"

namespace {

// The same operand reset and first-mode start as in the other files.
void Start(uint32_t mode) {
  Params_Reset();
  Parser.Parser_Mode = mode;
}

// ---- XCHG ---------------------------------------------------------------------------------

constexpr const char* Msg_Xchg_Form = "XCHG, can not encode this";
// Reported when the sizes disagree: at once for a register pair, and on a later pass for a direct
// label.
constexpr const char* Msg_Xchg_Mismatch = "XCHG, size mismatch";
constexpr const char* Msg_Xchg_Register = "XCHG, unknown register size";

void Encode_Xchg() {
  if (!Code_Mode_Known()) return;
  const Operand_Record& reg = Op1();
  Operand_Record& other = Op2();
  // Operand 1 must be a register; a memory first operand is not encoded.
  if (reg.kind != Op_Reg || (other.kind != Op_Reg && !Is_Memory_Kind(other.kind))) {
    Error_Msg(Msg_Xchg_Form);
    return;
  }
  const uint32_t s = Register_Size_Named(reg);
  if (!Size_Usable(s)) {
    // The message depends on operand 2's kind. Complex memory in 32-bit code gets the parameter 1
    // text, and other memory kinds get the parameter 2 text.
    const bool xchg_message = other.kind == Op_Reg || other.kind == Op_Mem_Direct;
    Error_Msg(xchg_message ? Msg_Xchg_Register
              : other.kind == Op_Mem_Complex && Mode() == Code_32 ? "Unknown parameter 1 size"
                                                                   : "Unknown parameter 2 size");
    return;
  }
  Inst_Head h;
  Head_Opcode(h, s == 8 ? 0x86 : 0x87);
  Head_Size(h, s);
  // For the memory forms, operand 1 goes in ModRM.reg with REX.R.
  Head_Reg(h, reg.low(), reg.size, Rex_R);
  if (other.kind == Op_Reg) {
    // Operand 1 in ModRM.rm, operand 2 in ModRM.reg: xchg eax,ebx is 87 D8.
    if (other.size != reg.size) {
      Error_Msg(Msg_Xchg_Mismatch);
      return;
    }
    if (Keyword_Contradicts(s)) return;
    // rex is cleared and rebuilt, size first. The Head_Reg above put operand 1 in the REX.R
    // position, while in this form it belongs in ModRM.rm with REX.B.
    h.rex = 0;
    Head_Size(h, s);
    Head_Reg(h, reg.low(), reg.size, Rex_B);
    Head_Reg(h, other.low(), other.size, Rex_R);
    Head_Emit(h);
    Emit_Modrm_Reg(other.low(), reg.low());
    return;
  }
  if (other.kind == Op_Mem_Direct) {
    // A direct label is checked with Mem_Takes_Size, and the report is left to a later pass. The
    // other memory kinds are checked against a size keyword.
    if (!Mem_Takes_Size(other, s)) Error_Final(Msg_Xchg_Mismatch);
  } else if (Keyword_Contradicts(s)) {
    return;
  }
  if (other.kind == Op_Mem_Complex) {
    other.relocatable |= Expr.Expr_Relocatable;
    // Only the complex form sets p66_first.
    h.p66_first = 1;
  }
  // No immediate follows, hence 0.
  Emit_Mem_Form(h, Mem_Operand_Of(other), reg.low(), 0);
}

void Xchg_Param1(const char* text, uint32_t length) {
  // A result of 1 keeps the mode; any other result moves on to operand 2.
  if (Parse_Operand(text, length, &Op1()) != 1) Parser.Parser_Mode = Mode_Xchg_Param2;
}

void Xchg_Param1_Mem(const char* text, uint32_t length) {
  // The result is not checked, so operand 2 is read next in any case. Encode_Xchg later reports a
  // memory operand 1 as having no form.
  Parse_Operand_Mem(text, length, &Op1());
  Parser.Parser_Mode = Mode_Xchg_Param2;
}

// A result of 1 keeps reading, and 0 encodes if operand 1 was filled in. Other results end the
// statement silently.
void Xchg_Finish(int result) {
  if (result == 1) return;
  Parser.Parser_Mode = 0;
  if (result == 0 && Op1().kind != Op_None) Encode_Xchg();
}

void Xchg_Param2(const char* text, uint32_t length) { Xchg_Finish(Parse_Operand(text, length, &Op2())); }
void Xchg_Param2_Mem(const char* text, uint32_t length) { Xchg_Finish(Parse_Operand_Mem(text, length, &Op2())); }

// ---- MOVSX and MOVZX ------------------------------------------------------------------------

struct Extend_Mnemonic {
  // Parse modes for the destination and the source.
  uint32_t mode1, mode2;
  // True for MOVSX, which alone may use opcode 63.
  bool sign;
  // The second opcode bytes after 0F, for byte and for word sources.
  uint8_t from8, from16;
  const char* no_bracket;   // a bracketed destination
  const char* form;         // no form for the operand kinds
  const char* param1_size;  // destination size without a form
  const char* param2_size;  // source size without an opcode
};

// MOVSX uses 0F BE/BF, and MOVZX uses 0F B6/B7.
constexpr Extend_Mnemonic Extends[] = {
    {Mode_Movsx_Param1, Mode_Movsx_Param2, true, 0xBE, 0xBF, "MOVSX, can not take [] here: ",
     "MOVSX, unknown encode mode ", "MOVSX, unknown or invalid param_1 size ",
     "MOVSX, unknown or invalid param_2 size "},
    {Mode_Movzx_Param1, Mode_Movzx_Param2, false, 0xB6, 0xB7, "MOVZX, can not take [] here: ",
     "MOVZX, unknown encode mode ", "MOVZX, unknown or invalid param_1 size ",
     "MOVZX, unknown or invalid param_2 size "},
};

// Either mode selects the row. A nullptr makes the handlers return.
const Extend_Mnemonic* Current_Extend() {
  const uint32_t mode = Parser.Parser_Mode;
  for (const Extend_Mnemonic& e : Extends)
    if (e.mode1 == mode || e.mode2 == mode) return &e;
  return nullptr;
}

// The source size: a register's own; for memory the keyword, else (except
// for [register]) the size of the label, variable or bracketed label.
uint32_t Extend_Source_Size(const Operand_Record& source) {
  switch (source.kind) {
    case Op_Reg: return source.size;
    // [register] has no size of its own, so with no keyword this gives 0, which Encode_Extend
    // reports.
    case Op_Mem_Reg: return Keyword_Operand_Size();
    case Op_Mem_Complex: {
      const uint32_t k = Keyword_Operand_Size();
      // Without a keyword, the bracketed expression's implied size is used.
      return k ? k : Params.mem.implied_size;
    }
    default: {
      const uint32_t k = Keyword_Operand_Size();
      // For direct, local and argument memory, the keyword is used, else the recorded size.
      return k ? k : source.size;
    }
  }
}

void Encode_Extend(const Extend_Mnemonic& e) {
  if (!Code_Mode_Known()) return;
  const Operand_Record& dest = Op1();
  Operand_Record& source = Op2();
  if (dest.kind != Op_Reg || (source.kind != Op_Reg && !Is_Memory_Kind(source.kind))) {
    Error_Msg(e.form);
    return;
  }
  const uint32_t d = Register_Operand_Size(dest);
  // The destination must be 16 or 32 bits, or 64 bits in 64-bit code; an 8-bit destination is
  // refused.
  if (d != 16 && d != 32 && !(d == 64 && Mode() == Code_64)) {
    Error_Msg(e.param1_size);
    return;
  }
  const uint32_t s = Extend_Source_Size(source);
  Inst_Head h;
  // The source size picks the opcode: movzx eax,byte [x] uses 0F B6, and movsx ecx,word [x] uses
  // 0F BF.
  if (s == 8) {
    Head_Opcode2(h, 0x0F, e.from8);
  } else if (s == 16) {  // also into a 16-bit register (a plain load)
    Head_Opcode2(h, 0x0F, e.from16);
  } else if (s == 32 && e.sign && Mode() == Code_64 && d != 16) {  // 66 63 would read 16 bits
    // For example, movsx rax,ecx in 64-bit code becomes 48 63 C1, with REX.W taken from the 64-bit
    // destination.
    Head_Opcode(h, 0x63);
  } else {
    // Size errors that a later label may settle wait for pass 2.
    const bool settles = source.kind == Op_Mem_Direct || source.kind == Op_Mem_Complex ||
                         source.kind == Op_Local || source.kind == Op_Arg;
    // A keyword that gives an unusable size is reported at once. A missing size on a label-based
    // operand waits for a later pass.
    if (settles && !Keyword_Operand_Size()) Error_Final(e.param2_size);
    else Error_Msg(e.param2_size);
    // On pass 1 a label-based source still gets the from16 opcode, so the statement is written.
    // Registers, [register], and every source from pass 2 onward write nothing.
    if (!settles || Pass.Pass_Number >= 2) return;
    Head_Opcode2(h, 0x0F, e.from16);
  }
  // The operand size is the destination's.
  Head_Size(h, d);
  Head_Reg(h, dest.low(), dest.size, Rex_R);
  if (source.kind == Op_Reg) {
    if (Keyword_Contradicts(source.size)) return;  // the keyword names the source: `movzx eax,byte bx`
    Head_Reg(h, source.low(), source.size, Rex_B);
    Head_Emit(h);
    // The destination goes in ModRM.reg and the source in rm, so movzx eax,bl is 0F B6 C3.
    Emit_Modrm_Reg(dest.low(), source.low());
    return;
  }
  if (source.kind == Op_Mem_Complex) source.relocatable |= Expr.Expr_Relocatable;
  // In 16-bit code, p66_first is set for the memory forms.
  h.p66_first = Mode() == Code_16 ? 1 : 0;
  h.mem_size = static_cast<uint8_t>(s);  // the source has its own size
  Mem_Operand m = Mem_Operand_Of(source);
  if (Mode() == Code_16 && source.kind == Op_Mem_Direct && source.value > 0xFFFFu &&
      source.value <= 0xFFFFFFFFu) {
    m.p67 = 1;  // an address above FFFFh takes the 32-bit form
    m.width = 32;
  }
  Emit_Mem_Form(h, m, dest.low(), 0);
}

void Extend_Param1(const char* text, uint32_t length) {
  const Extend_Mnemonic* e = Current_Extend();
  // Any result other than 1 moves on to the source.
  if (e && Parse_Operand(text, length, &Op1()) != 1) Parser.Parser_Mode = e->mode2;
}

void Extend_Param1_Mem(const char* text, uint32_t length) {
  const Extend_Mnemonic* e = Current_Extend();
  if (!e) return;
  Error_Text(e->no_bracket, text, length);
  Not_Implemented_Skip_Statement();  // the source is not read
}

void Extend_Finish(int result) {
  const Extend_Mnemonic* e = Current_Extend();
  if (!e || result == 1) return;
  Parser.Parser_Mode = 0;
  // Encodes only when the destination was parsed and the source is finished.
  if (result == 0 && Op1().kind != Op_None) Encode_Extend(*e);
}

void Extend_Param2(const char* text, uint32_t length) { Extend_Finish(Parse_Operand(text, length, &Op2())); }
void Extend_Param2_Mem(const char* text, uint32_t length) { Extend_Finish(Parse_Operand_Mem(text, length, &Op2())); }

// Plain-word handlers for each mode of XCHG, MOVSX and MOVZX.
constexpr Mode_Handler Words[] = {
    {Mode_Xchg_Param1, Xchg_Param1},    {Mode_Xchg_Param2, Xchg_Param2},
    {Mode_Movsx_Param1, Extend_Param1}, {Mode_Movsx_Param2, Extend_Param2},
    {Mode_Movzx_Param1, Extend_Param1}, {Mode_Movzx_Param2, Extend_Param2},
};

// XCHG takes a bracket in either position and lets Encode_Xchg refuse a memory first operand.
// MOVSX and MOVZX reject a bracketed destination at once.
constexpr Mode_Handler Brackets[] = {
    {Mode_Xchg_Param1, Xchg_Param1_Mem},    {Mode_Xchg_Param2, Xchg_Param2_Mem},
    {Mode_Movsx_Param1, Extend_Param1_Mem}, {Mode_Movsx_Param2, Extend_Param2_Mem},
    {Mode_Movzx_Param1, Extend_Param1_Mem}, {Mode_Movzx_Param2, Extend_Param2_Mem},
};

}  // namespace

// Each keyword resets the operands and starts at the first operand's mode.
void Inst_Xchg(const Keyword_Entry*) { Start(Mode_Xchg_Param1); }
void Inst_Movsx(const Keyword_Entry*) { Start(Mode_Movsx_Param1); }
void Inst_Movzx(const Keyword_Entry*) { Start(Mode_Movzx_Param1); }

// The same layout as the other tables, with the third pair empty.
extern const Mode_Table Xchg_Movx_Mode_Table = {
    "xchg, movsx, movzx", Words, sizeof(Words) / sizeof(Words[0]), Brackets, sizeof(Brackets) / sizeof(Brackets[0]),
    nullptr,              0,
};
