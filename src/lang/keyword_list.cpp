// The built-in keyword list and register list, loaded into the hashed tables at
// the start of every assembled file. The order matters: a name that stands twice
// is found as its later record.
#include "lang/keyword_list.h"

#include "lang/parser_modes.h"

// clang-format off
constexpr Keyword_Record Builtin_Keywords[] = {
  // ==== Kind: code or data (needs a section or an open structure) ====

  // MOV
  {"mov",           Kw_Code,       Kh::Mov,              {0, 0, 0, 0}},

  // LEA, BSWAP, XCHG
  {"lea",           Kw_Code,       Kh::Lea,              {0, 0, 0, 0}},
  {"bswap",         Kw_Code,       Kh::Bswap,            {0, 0, 0, 0}},
  {"xchg",          Kw_Code,       Kh::Xchg,             {0, 0, 0, 0}},

  // MOVZX, MOVSX
  {"movzx",         Kw_Code,       Kh::Movzx,            {0, 0, 0, 0}},
  {"movsx",         Kw_Code,       Kh::Movsx,            {0, 0, 0, 0}},

  // XADD, CMPXCHG
  {"xadd",          Kw_Code,       Kh::Xadd,             {0, 0, 0, 0}},
  {"cmpxchg",       Kw_Code,       Kh::Cmpxchg,          {0, 0, 0, 0}},

  // CMOVcc; payload 1: the second opcode byte 40h+cc (0F 40+cc /r)
  {"cmovo",         Kw_Code,       Kh::Cmovcc,           {0x40, 0,    0,    0}},
  {"cmovno",        Kw_Code,       Kh::Cmovcc,           {0x41, 0,    0,    0}},
  {"cmovc",         Kw_Code,       Kh::Cmovcc,           {0x42, 0,    0,    0}},
  {"cmovb",         Kw_Code,       Kh::Cmovcc,           {0x42, 0,    0,    0}},
  {"cmovnae",       Kw_Code,       Kh::Cmovcc,           {0x42, 0,    0,    0}},
  {"cmovnc",        Kw_Code,       Kh::Cmovcc,           {0x43, 0,    0,    0}},
  {"cmovae",        Kw_Code,       Kh::Cmovcc,           {0x43, 0,    0,    0}},
  {"cmovnb",        Kw_Code,       Kh::Cmovcc,           {0x43, 0,    0,    0}},
  {"cmovz",         Kw_Code,       Kh::Cmovcc,           {0x44, 0,    0,    0}},
  {"cmove",         Kw_Code,       Kh::Cmovcc,           {0x44, 0,    0,    0}},
  {"cmovnz",        Kw_Code,       Kh::Cmovcc,           {0x45, 0,    0,    0}},
  {"cmovne",        Kw_Code,       Kh::Cmovcc,           {0x45, 0,    0,    0}},
  {"cmovbe",        Kw_Code,       Kh::Cmovcc,           {0x46, 0,    0,    0}},
  {"cmovna",        Kw_Code,       Kh::Cmovcc,           {0x46, 0,    0,    0}},
  {"cmova",         Kw_Code,       Kh::Cmovcc,           {0x47, 0,    0,    0}},
  {"cmovnbe",       Kw_Code,       Kh::Cmovcc,           {0x47, 0,    0,    0}},
  {"cmovs",         Kw_Code,       Kh::Cmovcc,           {0x48, 0,    0,    0}},
  {"cmovns",        Kw_Code,       Kh::Cmovcc,           {0x49, 0,    0,    0}},
  {"cmovpe",        Kw_Code,       Kh::Cmovcc,           {0x4A, 0,    0,    0}},
  {"cmovp",         Kw_Code,       Kh::Cmovcc,           {0x4A, 0,    0,    0}},
  {"cmovnp",        Kw_Code,       Kh::Cmovcc,           {0x4B, 0,    0,    0}},
  {"cmovpo",        Kw_Code,       Kh::Cmovcc,           {0x4B, 0,    0,    0}},
  {"cmovl",         Kw_Code,       Kh::Cmovcc,           {0x4C, 0,    0,    0}},
  {"cmovl",         Kw_Code,       Kh::Cmovcc,           {0x4C, 0,    0,    0}},
  {"cmovnge",       Kw_Code,       Kh::Cmovcc,           {0x4C, 0,    0,    0}},
  {"cmovge",        Kw_Code,       Kh::Cmovcc,           {0x4D, 0,    0,    0}},
  {"cmovnl",        Kw_Code,       Kh::Cmovcc,           {0x4D, 0,    0,    0}},
  {"cmovle",        Kw_Code,       Kh::Cmovcc,           {0x4E, 0,    0,    0}},
  {"cmovng",        Kw_Code,       Kh::Cmovcc,           {0x4E, 0,    0,    0}},
  {"cmovg",         Kw_Code,       Kh::Cmovcc,           {0x4F, 0,    0,    0}},
  {"cmovnle",       Kw_Code,       Kh::Cmovcc,           {0x4F, 0,    0,    0}},

  // SETcc; payload 1: the second opcode byte 90h+cc (0F 90+cc /0)
  {"seto",          Kw_Code,       Kh::Setcc,            {0x90, 0,    0,    0}},
  {"setno",         Kw_Code,       Kh::Setcc,            {0x91, 0,    0,    0}},
  {"setc",          Kw_Code,       Kh::Setcc,            {0x92, 0,    0,    0}},
  {"setnc",         Kw_Code,       Kh::Setcc,            {0x93, 0,    0,    0}},
  {"setb",          Kw_Code,       Kh::Setcc,            {0x92, 0,    0,    0}},
  {"setnb",         Kw_Code,       Kh::Setcc,            {0x93, 0,    0,    0}},
  {"setnae",        Kw_Code,       Kh::Setcc,            {0x92, 0,    0,    0}},
  {"setae",         Kw_Code,       Kh::Setcc,            {0x93, 0,    0,    0}},
  {"setz",          Kw_Code,       Kh::Setcc,            {0x94, 0,    0,    0}},
  {"setnz",         Kw_Code,       Kh::Setcc,            {0x95, 0,    0,    0}},
  {"sete",          Kw_Code,       Kh::Setcc,            {0x94, 0,    0,    0}},
  {"setne",         Kw_Code,       Kh::Setcc,            {0x95, 0,    0,    0}},
  {"setbe",         Kw_Code,       Kh::Setcc,            {0x96, 0,    0,    0}},
  {"setnbe",        Kw_Code,       Kh::Setcc,            {0x97, 0,    0,    0}},
  {"setna",         Kw_Code,       Kh::Setcc,            {0x96, 0,    0,    0}},
  {"seta",          Kw_Code,       Kh::Setcc,            {0x97, 0,    0,    0}},
  {"sets",          Kw_Code,       Kh::Setcc,            {0x98, 0,    0,    0}},
  {"setns",         Kw_Code,       Kh::Setcc,            {0x99, 0,    0,    0}},
  {"setpe",         Kw_Code,       Kh::Setcc,            {0x9A, 0,    0,    0}},
  {"setpo",         Kw_Code,       Kh::Setcc,            {0x9B, 0,    0,    0}},
  {"setp",          Kw_Code,       Kh::Setcc,            {0x9A, 0,    0,    0}},
  {"setnp",         Kw_Code,       Kh::Setcc,            {0x9B, 0,    0,    0}},
  {"setl",          Kw_Code,       Kh::Setcc,            {0x9C, 0,    0,    0}},
  {"setnl",         Kw_Code,       Kh::Setcc,            {0x9D, 0,    0,    0}},
  {"setnge",        Kw_Code,       Kh::Setcc,            {0x9C, 0,    0,    0}},
  {"setge",         Kw_Code,       Kh::Setcc,            {0x9D, 0,    0,    0}},
  {"setle",         Kw_Code,       Kh::Setcc,            {0x9E, 0,    0,    0}},
  {"setnle",        Kw_Code,       Kh::Setcc,            {0x9F, 0,    0,    0}},
  {"setng",         Kw_Code,       Kh::Setcc,            {0x9E, 0,    0,    0}},
  {"setg",          Kw_Code,       Kh::Setcc,            {0x9F, 0,    0,    0}},

  // ALU: one handler per mnemonic, the opcodes live in the encoder
  {"xor",           Kw_Code,       Kh::Xor,              {0, 0, 0, 0}},
  {"cmp",           Kw_Code,       Kh::Cmp,              {0, 0, 0, 0}},
  {"add",           Kw_Code,       Kh::Add,              {0, 0, 0, 0}},
  {"sub",           Kw_Code,       Kh::Sub,              {0, 0, 0, 0}},
  {"or",            Kw_Code,       Kh::Or,               {0, 0, 0, 0}},
  {"and",           Kw_Code,       Kh::And,              {0, 0, 0, 0}},
  {"sbb",           Kw_Code,       Kh::Sbb,              {0, 0, 0, 0}},
  {"adc",           Kw_Code,       Kh::Adc,              {0, 0, 0, 0}},

  // Shifts and rotates
  {"shl",           Kw_Code,       Kh::Shl,              {0, 0, 0, 0}},
  {"shr",           Kw_Code,       Kh::Shr,              {0, 0, 0, 0}},
  {"sar",           Kw_Code,       Kh::Sar,              {0, 0, 0, 0}},
  {"rol",           Kw_Code,       Kh::Rol,              {0, 0, 0, 0}},
  {"ror",           Kw_Code,       Kh::Ror,              {0, 0, 0, 0}},
  {"rcl",           Kw_Code,       Kh::Rcl,              {0, 0, 0, 0}},
  {"rcr",           Kw_Code,       Kh::Rcr,              {0, 0, 0, 0}},
  {"sal",           Kw_Code,       Kh::Sal,              {0, 0, 0, 0}},

  // SHLD, SHRD
  {"shld",          Kw_Code,       Kh::Shld,             {0, 0, 0, 0}},
  {"shrd",          Kw_Code,       Kh::Shrd,             {0, 0, 0, 0}},

  // TEST
  {"test",          Kw_Code,       Kh::Test,             {0, 0, 0, 0}},

  // NOT, NEG, DIV, IDIV, MUL, IMUL (F7h group)
  {"not",           Kw_Code,       Kh::Not,              {0, 0, 0, 0}},
  {"neg",           Kw_Code,       Kh::Neg,              {0, 0, 0, 0}},
  {"div",           Kw_Code,       Kh::Div,              {0, 0, 0, 0}},
  {"idiv",          Kw_Code,       Kh::Idiv,             {0, 0, 0, 0}},
  {"mul",           Kw_Code,       Kh::Mul,              {0, 0, 0, 0}},
  {"imul",          Kw_Code,       Kh::Imul,             {0, 0, 0, 0}},

  // INC, DEC
  {"inc",           Kw_Code,       Kh::Inc,              {0, 0, 0, 0}},
  {"dec",           Kw_Code,       Kh::Dec,              {0, 0, 0, 0}},

  // BT, BTC, BTR, BTS
  {"bt",            Kw_Code,       Kh::Bt,               {0, 0, 0, 0}},
  {"btc",           Kw_Code,       Kh::Btc,              {0, 0, 0, 0}},
  {"btr",           Kw_Code,       Kh::Btr,              {0, 0, 0, 0}},
  {"bts",           Kw_Code,       Kh::Bts,              {0, 0, 0, 0}},

  // BSF, BSR
  {"bsf",           Kw_Code,       Kh::Bsf,              {0, 0, 0, 0}},
  {"bsr",           Kw_Code,       Kh::Bsr,              {0, 0, 0, 0}},

  // CALL
  {"call",          Kw_Code,       Kh::Call,             {0, 0, 0, 0}},

  // JMP
  {"jmp",           Kw_Code,       Kh::Jmp,              {0, 0, 0, 0}},

  // LOOP, RET, RETN, INT, IRETQ, ENTER
  {"loop",          Kw_Code,       Kh::Loop,             {0, 0, 0, 0}},
  {"ret",           Kw_Code,       Kh::Ret,              {0, 0, 0, 0}},
  {"retn",          Kw_Code,       Kh::Retn,             {0, 0, 0, 0}},
  {"int",           Kw_Code,       Kh::Int,              {0, 0, 0, 0}},
  {"iretq",         Kw_Code,       Kh::Iretq,            {0, 0, 0, 0}},
  {"enter",         Kw_Code,       Kh::Enter,            {0, 0, 0, 0}},

  // Operand-less, one opcode byte (payload 1)
  {"reti",          Kw_Code,       Kh::Opcode1,          {0xC3, 0,    0,    0}},
  {"retf",          Kw_Code,       Kh::Opcode1,          {0xCB, 0,    0,    0}},
  {"int3",          Kw_Code,       Kh::Opcode1,          {0xCC, 0,    0,    0}},
  {"int1",          Kw_Code,       Kh::Opcode1,          {0xF1, 0,    0,    0}},
  {"into",          Kw_Code,       Kh::Opcode1,          {0xCE, 0,    0,    0}},
  {"iret",          Kw_Code,       Kh::Opcode1,          {0xCF, 0,    0,    0}},
  {"iretd",         Kw_Code,       Kh::Opcode1,          {0xCF, 0,    0,    0}},
  {"hlt",           Kw_Code,       Kh::Opcode1,          {0xF4, 0,    0,    0}},
  {"leave",         Kw_Code,       Kh::Opcode1,          {0xC9, 0,    0,    0}},
  {"pushad",        Kw_Code,       Kh::Opcode1,          {0x60, 0,    0,    0}},
  {"pusha",         Kw_Code,       Kh::Opcode1,          {0x60, 0,    0,    0}},
  {"pushfd",        Kw_Code,       Kh::Opcode1,          {0x9C, 0,    0,    0}},
  {"pushf",         Kw_Code,       Kh::Opcode1,          {0x9C, 0,    0,    0}},
  {"popad",         Kw_Code,       Kh::Opcode1,          {0x61, 0,    0,    0}},
  {"popa",          Kw_Code,       Kh::Opcode1,          {0x61, 0,    0,    0}},
  {"popfd",         Kw_Code,       Kh::Opcode1,          {0x9D, 0,    0,    0}},
  {"popf",          Kw_Code,       Kh::Opcode1,          {0x9D, 0,    0,    0}},
  {"rep",           Kw_Code,       Kh::Opcode1,          {0xF3, 0,    0,    0}},
  {"repz",          Kw_Code,       Kh::Opcode1,          {0xF3, 0,    0,    0}},
  {"repnz",         Kw_Code,       Kh::Opcode1,          {0xF2, 0,    0,    0}},
  {"movsb",         Kw_Code,       Kh::Opcode1,          {0xA4, 0,    0,    0}},
  {"stosb",         Kw_Code,       Kh::Opcode1,          {0xAA, 0,    0,    0}},
  {"lodsb",         Kw_Code,       Kh::Opcode1,          {0xAC, 0,    0,    0}},
  {"scasb",         Kw_Code,       Kh::Opcode1,          {0xAE, 0,    0,    0}},
  {"scasd",         Kw_Code,       Kh::Opcode1,          {0xAF, 0,    0,    0}},
  {"nop",           Kw_Code,       Kh::Opcode1,          {0x90, 0,    0,    0}},
  {"clc",           Kw_Code,       Kh::Opcode1,          {0xF8, 0,    0,    0}},
  {"stc",           Kw_Code,       Kh::Opcode1,          {0xF9, 0,    0,    0}},
  {"daa",           Kw_Code,       Kh::Opcode1,          {0x27, 0,    0,    0}},
  {"das",           Kw_Code,       Kh::Opcode1,          {0x2F, 0,    0,    0}},
  {"cbw",           Kw_Code,       Kh::Opcode1,          {0x98, 0,    0,    0}},
  {"cwde",          Kw_Code,       Kh::Opcode1,          {0x98, 0,    0,    0}},
  {"cdq",           Kw_Code,       Kh::Opcode1,          {0x99, 0,    0,    0}},
  {"cwd",           Kw_Code,       Kh::Opcode1,          {0x99, 0,    0,    0}},
  {"cld",           Kw_Code,       Kh::Opcode1,          {0xFC, 0,    0,    0}},
  {"std",           Kw_Code,       Kh::Opcode1,          {0xFD, 0,    0,    0}},
  {"cmc",           Kw_Code,       Kh::Opcode1,          {0xF5, 0,    0,    0}},
  {"aaa",           Kw_Code,       Kh::Opcode1,          {0x37, 0,    0,    0}},
  {"aas",           Kw_Code,       Kh::Opcode1,          {0x3F, 0,    0,    0}},
  {"lahf",          Kw_Code,       Kh::Opcode1,          {0x9F, 0,    0,    0}},
  {"lock",          Kw_Code,       Kh::Opcode1,          {0xF0, 0,    0,    0}},
  {"sahf",          Kw_Code,       Kh::Opcode1,          {0x9E, 0,    0,    0}},
  {"outsb",         Kw_Code,       Kh::Opcode1,          {0x6E, 0,    0,    0}},
  {"outsd",         Kw_Code,       Kh::Opcode1,          {0x6F, 0,    0,    0}},
  {"insb",          Kw_Code,       Kh::Opcode1,          {0x6C, 0,    0,    0}},
  {"insd",          Kw_Code,       Kh::Opcode1,          {0x6D, 0,    0,    0}},
  {"fwait",         Kw_Code,       Kh::Opcode1,          {0x9B, 0,    0,    0}},
  {"cli",           Kw_Code,       Kh::Opcode1,          {0xFA, 0,    0,    0}},
  {"sti",           Kw_Code,       Kh::Opcode1,          {0xFB, 0,    0,    0}},
  {"xlat",          Kw_Code,       Kh::Opcode1,          {0xD7, 0,    0,    0}},

  // PUSH, POP
  {"push",          Kw_Code,       Kh::Push,             {0, 0, 0, 0}},
  {"pop",           Kw_Code,       Kh::Pop,              {0, 0, 0, 0}},

  // Jcc; payload 1: short opcode 70h+cc, payload 2: second byte of the near form 80h+cc
  {"jo",            Kw_Code,       Kh::Jcc,              {0x70, 0x80, 0,    0}},
  {"jno",           Kw_Code,       Kh::Jcc,              {0x71, 0x81, 0,    0}},
  {"jc",            Kw_Code,       Kh::Jcc,              {0x72, 0x82, 0,    0}},
  {"jnc",           Kw_Code,       Kh::Jcc,              {0x73, 0x83, 0,    0}},
  {"jb",            Kw_Code,       Kh::Jcc,              {0x72, 0x82, 0,    0}},
  {"jnb",           Kw_Code,       Kh::Jcc,              {0x73, 0x83, 0,    0}},
  {"jnae",          Kw_Code,       Kh::Jcc,              {0x72, 0x82, 0,    0}},
  {"jae",           Kw_Code,       Kh::Jcc,              {0x73, 0x83, 0,    0}},
  {"jz",            Kw_Code,       Kh::Jcc,              {0x74, 0x84, 0,    0}},
  {"jnz",           Kw_Code,       Kh::Jcc,              {0x75, 0x85, 0,    0}},
  {"je",            Kw_Code,       Kh::Jcc,              {0x74, 0x84, 0,    0}},
  {"jne",           Kw_Code,       Kh::Jcc,              {0x75, 0x85, 0,    0}},
  {"jbe",           Kw_Code,       Kh::Jcc,              {0x76, 0x86, 0,    0}},
  {"jnbe",          Kw_Code,       Kh::Jcc,              {0x77, 0x87, 0,    0}},
  {"jna",           Kw_Code,       Kh::Jcc,              {0x76, 0x86, 0,    0}},
  {"ja",            Kw_Code,       Kh::Jcc,              {0x77, 0x87, 0,    0}},
  {"js",            Kw_Code,       Kh::Jcc,              {0x78, 0x88, 0,    0}},
  {"jns",           Kw_Code,       Kh::Jcc,              {0x79, 0x89, 0,    0}},
  {"jpe",           Kw_Code,       Kh::Jcc,              {0x7A, 0x8A, 0,    0}},
  {"jpo",           Kw_Code,       Kh::Jcc,              {0x7B, 0x8B, 0,    0}},
  {"jl",            Kw_Code,       Kh::Jcc,              {0x7C, 0x8C, 0,    0}},
  {"jnl",           Kw_Code,       Kh::Jcc,              {0x7D, 0x8D, 0,    0}},
  {"jnge",          Kw_Code,       Kh::Jcc,              {0x7C, 0x8C, 0,    0}},
  {"jge",           Kw_Code,       Kh::Jcc,              {0x7D, 0x8D, 0,    0}},
  {"jle",           Kw_Code,       Kh::Jcc,              {0x7E, 0x8E, 0,    0}},
  {"jnle",          Kw_Code,       Kh::Jcc,              {0x7F, 0x8F, 0,    0}},
  {"jng",           Kw_Code,       Kh::Jcc,              {0x7E, 0x8E, 0,    0}},
  {"jg",            Kw_Code,       Kh::Jcc,              {0x7F, 0x8F, 0,    0}},

  // String moves, stores and loads of words and dwords
  {"movsd",         Kw_Code,       Kh::Movsd,            {0, 0, 0, 0}},
  {"movsw",         Kw_Code,       Kh::Movsw,            {0, 0, 0, 0}},
  {"stosd",         Kw_Code,       Kh::Stosd,            {0, 0, 0, 0}},
  {"stosw",         Kw_Code,       Kh::Stosw,            {0, 0, 0, 0}},
  {"lodsd",         Kw_Code,       Kh::Lodsd,            {0, 0, 0, 0}},
  {"lodsw",         Kw_Code,       Kh::Lodsw,            {0, 0, 0, 0}},

  // Operand-less, two opcode bytes (payloads 1, 2)
  {"aad",           Kw_Code,       Kh::Opcode2,          {0xD5, 0x0A, 0,    0}},
  {"aam",           Kw_Code,       Kh::Opcode2,          {0xD4, 0x0A, 0,    0}},
  {"cpuid",         Kw_Code,       Kh::Opcode2,          {0x0F, 0xA2, 0,    0}},
  {"wrmsr",         Kw_Code,       Kh::Opcode2,          {0x0F, 0x30, 0,    0}},
  {"rdtsc",         Kw_Code,       Kh::Opcode2,          {0x0F, 0x31, 0,    0}},
  {"rdmsr",         Kw_Code,       Kh::Opcode2,          {0x0F, 0x32, 0,    0}},
  {"rdpmc",         Kw_Code,       Kh::Opcode2,          {0x0F, 0x33, 0,    0}},
  {"fdivrp",        Kw_Code,       Kh::Opcode2,          {0xDE, 0xF1, 0,    0}},
  {"fxch",          Kw_Code,       Kh::Opcode2,          {0xD9, 0xC9, 0,    0}},
  {"fcompp",        Kw_Code,       Kh::Opcode2,          {0xDE, 0xD9, 0,    0}},
  {"fucompp",       Kw_Code,       Kh::Opcode2,          {0xDA, 0xE9, 0,    0}},
  {"fnstsw",        Kw_Code,       Kh::Opcode2,          {0xDF, 0xE0, 0,    0}},
  {"fnclex",        Kw_Code,       Kh::Opcode2,          {0xDB, 0xE2, 0,    0}},
  {"fnop",          Kw_Code,       Kh::Opcode2,          {0xD9, 0xD0, 0,    0}},
  {"fchs",          Kw_Code,       Kh::Opcode2,          {0xD9, 0xE0, 0,    0}},
  {"fabs",          Kw_Code,       Kh::Opcode2,          {0xD9, 0xE1, 0,    0}},
  {"ftst",          Kw_Code,       Kh::Opcode2,          {0xD9, 0xE4, 0,    0}},
  {"fxam",          Kw_Code,       Kh::Opcode2,          {0xD9, 0xE5, 0,    0}},
  {"fld1",          Kw_Code,       Kh::Opcode2,          {0xD9, 0xE8, 0,    0}},
  {"fldl2t",        Kw_Code,       Kh::Opcode2,          {0xD9, 0xE9, 0,    0}},
  {"fldl2e",        Kw_Code,       Kh::Opcode2,          {0xD9, 0xEA, 0,    0}},
  {"fldpi",         Kw_Code,       Kh::Opcode2,          {0xD9, 0xEB, 0,    0}},
  {"fldlg2",        Kw_Code,       Kh::Opcode2,          {0xD9, 0xEC, 0,    0}},
  {"fldln2",        Kw_Code,       Kh::Opcode2,          {0xD9, 0xED, 0,    0}},
  {"fldz",          Kw_Code,       Kh::Opcode2,          {0xD9, 0xEE, 0,    0}},
  {"f2xm1",         Kw_Code,       Kh::Opcode2,          {0xD9, 0xF0, 0,    0}},
  {"fyl2x",         Kw_Code,       Kh::Opcode2,          {0xD9, 0xF1, 0,    0}},
  {"fptan",         Kw_Code,       Kh::Opcode2,          {0xD9, 0xF2, 0,    0}},
  {"fpatan",        Kw_Code,       Kh::Opcode2,          {0xD9, 0xF3, 0,    0}},
  {"fxtract",       Kw_Code,       Kh::Opcode2,          {0xD9, 0xF4, 0,    0}},
  {"fprem1",        Kw_Code,       Kh::Opcode2,          {0xD9, 0xF5, 0,    0}},
  {"fdecstp",       Kw_Code,       Kh::Opcode2,          {0xD9, 0xF6, 0,    0}},
  {"fincstp",       Kw_Code,       Kh::Opcode2,          {0xD9, 0xF7, 0,    0}},
  {"fprem",         Kw_Code,       Kh::Opcode2,          {0xD9, 0xF8, 0,    0}},
  {"fyl2xp1",       Kw_Code,       Kh::Opcode2,          {0xD9, 0xF9, 0,    0}},
  {"fsqrt",         Kw_Code,       Kh::Opcode2,          {0xD9, 0xFA, 0,    0}},
  {"fsincos",       Kw_Code,       Kh::Opcode2,          {0xD9, 0xFB, 0,    0}},
  {"frndint",       Kw_Code,       Kh::Opcode2,          {0xD9, 0xFC, 0,    0}},
  {"fscale",        Kw_Code,       Kh::Opcode2,          {0xD9, 0xFD, 0,    0}},
  {"fsin",          Kw_Code,       Kh::Opcode2,          {0xD9, 0xFE, 0,    0}},
  {"fcos",          Kw_Code,       Kh::Opcode2,          {0xD9, 0xFF, 0,    0}},
  {"syscall",       Kw_Code,       Kh::Opcode2,          {0x0F, 0x05, 0,    0}},
  {"sysret",        Kw_Code,       Kh::Opcode2,          {0x0F, 0x07, 0,    0}},
  {"sysenter",      Kw_Code,       Kh::Opcode2,          {0x0F, 0x34, 0,    0}},
  {"sysexit",       Kw_Code,       Kh::Opcode2,          {0x0F, 0x35, 0,    0}},
  {"emms",          Kw_Code,       Kh::Opcode2,          {0x0F, 0x77, 0,    0}},
  {"clts",          Kw_Code,       Kh::Opcode2,          {0x0F, 0x06, 0,    0}},
  {"invd",          Kw_Code,       Kh::Opcode2,          {0x0F, 0x08, 0,    0}},
  {"wbinvd",        Kw_Code,       Kh::Opcode2,          {0x0F, 0x09, 0,    0}},
  {"pause",         Kw_Code,       Kh::Opcode2,          {0xF3, 0x90, 0,    0}},
  {"rsm",           Kw_Code,       Kh::Opcode2,          {0x0F, 0xAA, 0,    0}},
  {"ud2",           Kw_Code,       Kh::Opcode2,          {0x0F, 0x0B, 0,    0}},

  // OUT, IN
  {"out",           Kw_Code,       Kh::Out,              {0, 0, 0, 0}},
  {"in",            Kw_Code,       Kh::In,               {0, 0, 0, 0}},

  // x87 with an operand; fcmovcc: escape byte and register base byte; fucom, fucomp carry their ST(1) bytes (not read)
  {"finit",         Kw_Code,       Kh::Finit,            {0,    0,    0,    0}},
  {"fninit",        Kw_Code,       Kh::Fninit,           {0,    0,    0,    0}},
  {"fld",           Kw_Code,       Kh::Fld,              {0,    0,    0,    0}},
  {"fild",          Kw_Code,       Kh::Fild,             {0,    0,    0,    0}},
  {"fst",           Kw_Code,       Kh::Fst,              {0,    0,    0,    0}},
  {"fstp",          Kw_Code,       Kh::Fstp,             {0,    0,    0,    0}},
  {"fistp",         Kw_Code,       Kh::Fistp,            {0,    0,    0,    0}},
  {"fisttp",        Kw_Code,       Kh::Fisttp,           {0,    0,    0,    0}},
  {"ffree",         Kw_Code,       Kh::Ffree,            {0,    0,    0,    0}},
  {"fadd",          Kw_Code,       Kh::Fadd,             {0,    0,    0,    0}},
  {"faddp",         Kw_Code,       Kh::Faddp,            {0,    0,    0,    0}},
  {"fiadd",         Kw_Code,       Kh::Fiadd,            {0,    0,    0,    0}},
  {"fsub",          Kw_Code,       Kh::Fsub,             {0,    0,    0,    0}},
  {"fsubp",         Kw_Code,       Kh::Fsubp,            {0,    0,    0,    0}},
  {"fisub",         Kw_Code,       Kh::Fisub,            {0,    0,    0,    0}},
  {"fdiv",          Kw_Code,       Kh::Fdiv,             {0,    0,    0,    0}},
  {"fdivp",         Kw_Code,       Kh::Fdivp,            {0,    0,    0,    0}},
  {"fidiv",         Kw_Code,       Kh::Fidiv,            {0,    0,    0,    0}},
  {"fmul",          Kw_Code,       Kh::Fmul,             {0,    0,    0,    0}},
  {"fmulp",         Kw_Code,       Kh::Fmulp,            {0,    0,    0,    0}},
  {"fimul",         Kw_Code,       Kh::Fimul,            {0,    0,    0,    0}},
  {"fcom",          Kw_Code,       Kh::Fcom,             {0,    0,    0,    0}},
  {"fcomp",         Kw_Code,       Kh::Fcomp,            {0,    0,    0,    0}},
  {"fucom",         Kw_Code,       Kh::Fucom,            {0xDD, 0xE1, 0,    0}},
  {"fucomp",        Kw_Code,       Kh::Fucomp,           {0xDD, 0xE9, 0,    0}},
  {"fcmovb",        Kw_Code,       Kh::Fcmovcc,          {0xDA, 0xC0, 0,    0}},
  {"fcmove",        Kw_Code,       Kh::Fcmovcc,          {0xDA, 0xC8, 0,    0}},
  {"fcmovbe",       Kw_Code,       Kh::Fcmovcc,          {0xDA, 0xD0, 0,    0}},
  {"fcmovu",        Kw_Code,       Kh::Fcmovcc,          {0xDA, 0xD8, 0,    0}},
  {"fcmovnb",       Kw_Code,       Kh::Fcmovcc,          {0xDB, 0xC0, 0,    0}},
  {"fcmovne",       Kw_Code,       Kh::Fcmovcc,          {0xDB, 0xC8, 0,    0}},
  {"fcmovnbe",      Kw_Code,       Kh::Fcmovcc,          {0xDB, 0xD0, 0,    0}},
  {"fcmovnu",       Kw_Code,       Kh::Fcmovcc,          {0xDB, 0xD8, 0,    0}},
  {"fnstcw",        Kw_Code,       Kh::Fnstcw,           {0,    0,    0,    0}},
  {"fldcw",         Kw_Code,       Kh::Fldcw,            {0,    0,    0,    0}},

  // Operand-less, three opcode bytes (payloads 1, 2, 3)
  {"fstsw",         Kw_Code,       Kh::Opcode3,          {0x9B, 0xDF, 0xE0, 0}},
  {"fclex",         Kw_Code,       Kh::Opcode3,          {0x9B, 0xDB, 0xE2, 0}},
  {"sfence",        Kw_Code,       Kh::Opcode3,          {0x0F, 0xAE, 0xF8, 0}},
  {"sysexit64",     Kw_Code,       Kh::Opcode3,          {0x48, 0x0F, 0x35, 0}},
  {"swapgs",        Kw_Code,       Kh::Opcode3,          {0x0F, 0x01, 0xF8, 0}},
  {"mfence",        Kw_Code,       Kh::Opcode3,          {0x0F, 0xAE, 0xF0, 0}},
  {"vmcall",        Kw_Code,       Kh::Opcode3,          {0x0F, 0x01, 0xC1, 0}},
  {"vmlaunch",      Kw_Code,       Kh::Opcode3,          {0x0F, 0x01, 0xC2, 0}},
  {"vmresume",      Kw_Code,       Kh::Opcode3,          {0x0F, 0x01, 0xC3, 0}},
  {"vmxoff",        Kw_Code,       Kh::Opcode3,          {0x0F, 0x01, 0xC4, 0}},
  {"monitor",       Kw_Code,       Kh::Opcode3,          {0x0F, 0x01, 0xC8, 0}},
  {"mwait",         Kw_Code,       Kh::Opcode3,          {0x0F, 0x01, 0xC9, 0}},
  {"vzeroall",      Kw_Code,       Kh::Opcode3,          {0xC5, 0xFC, 0x77, 0}},
  {"vzeroupper",    Kw_Code,       Kh::Opcode3,          {0xC5, 0xF8, 0x77, 0}},

  // MOVQ
  {"movq",          Kw_Code,       Kh::Movq,             {0, 0, 0, 0}},

  // MOVD
  {"movd",          Kw_Code,       Kh::Movd,             {0, 0, 0, 0}},

  // MOVBE
  {"movbe",         Kw_Code,       Kh::Movbe,            {0, 0, 0, 0}},

  // SSE two-operand: mandatory prefix, 0Fh, opcode (or 38h/3Ah), third opcode byte
  {"addpd",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x58,         Payload_None}},
  {"addps",         Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x58,         Payload_None}},
  {"addsd",         Kw_Code,       Kh::Sse,              {0xF2,         0x0F,         0x58,         Payload_None}},
  {"addss",         Kw_Code,       Kh::Sse,              {0xF3,         0x0F,         0x58,         Payload_None}},
  {"addsubpd",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xD0,         Payload_None}},
  {"addsubps",      Kw_Code,       Kh::Sse,              {0xF2,         0x0F,         0xD0,         Payload_None}},
  {"andpd",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x54,         Payload_None}},
  {"andps",         Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x54,         Payload_None}},
  {"andnpd",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x55,         Payload_None}},
  {"andnps",        Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x55,         Payload_None}},
  {"comisd",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x2F,         Payload_None}},
  {"comiss",        Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x2F,         Payload_None}},
  {"cvtdq2pq",      Kw_Code,       Kh::Sse,              {0xF3,         0x0F,         0xE6,         Payload_None}},
  {"cvtdq2ps",      Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x5B,         Payload_None}},
  {"cvtpd2dq",      Kw_Code,       Kh::Sse,              {0xF2,         0x0F,         0xE6,         Payload_None}},
  {"cvtpd2pi",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x2D,         Payload_None}},
  {"cvtpd2ps",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x5A,         Payload_None}},
  {"cvtpi2pd",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x2A,         Payload_None}},
  {"cvtpi2ps",      Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x2A,         Payload_None}},
  {"cvtps2dq",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x5B,         Payload_None}},
  {"cvtps2pd",      Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x5A,         Payload_None}},
  {"cvtps2pi",      Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x2D,         Payload_None}},
  {"orpd",          Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x56,         Payload_None}},
  {"orps",          Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x56,         Payload_None}},
  {"packsswb",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x63,         Payload_None}},
  {"packssdw",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x6B,         Payload_None}},
  {"packuswb",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x67,         Payload_None}},
  {"paddb",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xFC,         Payload_None}},
  {"paddw",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xFD,         Payload_None}},
  {"paddd",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xFE,         Payload_None}},
  {"paddq",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xD4,         Payload_None}},
  {"paddsb",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xEC,         Payload_None}},
  {"paddusb",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xDC,         Payload_None}},
  {"paddusw",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xDD,         Payload_None}},
  {"pand",          Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xDB,         Payload_None}},
  {"pandn",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xDF,         Payload_None}},
  {"pavgb",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xE0,         Payload_None}},
  {"pavgw",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xE3,         Payload_None}},
  {"pcmpeqb",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x74,         Payload_None}},
  {"pcmpeqw",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x75,         Payload_None}},
  {"pcmpeqd",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x76,         Payload_None}},
  {"pcmpgtb",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x64,         Payload_None}},
  {"pcmpgtw",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x65,         Payload_None}},
  {"pcmpgtd",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x66,         Payload_None}},
  {"pextrw1",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xC5,         Payload_None}},
  {"pmaddwd",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xF5,         Payload_None}},
  {"pmaxsw",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xEE,         Payload_None}},
  {"pmaxub",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xDE,         Payload_None}},
  {"pminsw",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xEA,         Payload_None}},
  {"pminub",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xDA,         Payload_None}},
  {"pmovmskb",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xD7,         Payload_None}},
  {"pmulhuw",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xE4,         Payload_None}},
  {"pmulhw",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xE5,         Payload_None}},
  {"pmullw",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xD5,         Payload_None}},
  {"pmuludq",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xF4,         Payload_None}},
  {"por",           Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xEB,         Payload_None}},
  {"psadbw",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xF6,         Payload_None}},
  {"psllw",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xF1,         Payload_None}},
  {"pslld",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xF2,         Payload_None}},
  {"psllq",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xF3,         Payload_None}},
  {"psraw",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xE1,         Payload_None}},
  {"psrad",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xE2,         Payload_None}},
  {"psrldq",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x73,         Payload_None}},
  {"psubb",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xF8,         Payload_None}},
  {"psubw",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xF9,         Payload_None}},
  {"psubd",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xFA,         Payload_None}},
  {"psubq",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xFB,         Payload_None}},
  {"psubsb",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xE8,         Payload_None}},
  {"psubsw",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xE9,         Payload_None}},
  {"psubusb",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xD8,         Payload_None}},
  {"psubusw",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xD9,         Payload_None}},
  {"punpckhbw",     Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x68,         Payload_None}},
  {"punpckhwd",     Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x69,         Payload_None}},
  {"punpckhdq",     Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x6A,         Payload_None}},
  {"punpckhqdq",    Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x6D,         Payload_None}},
  {"punpcklbw",     Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x60,         Payload_None}},
  {"punpcklwd",     Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x61,         Payload_None}},
  {"punpckldq",     Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x62,         Payload_None}},
  {"punpcklqdq",    Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x6C,         Payload_None}},
  {"pxor",          Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0xEF,         Payload_None}},
  {"rcpps",         Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x53,         Payload_None}},
  {"rcpss",         Kw_Code,       Kh::Sse,              {0xF3,         0x0F,         0x53,         Payload_None}},
  {"rsqrtps",       Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x52,         Payload_None}},
  {"rsqrtss",       Kw_Code,       Kh::Sse,              {0xF3,         0x0F,         0x52,         Payload_None}},
  {"sqrtps",        Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x51,         Payload_None}},
  {"sqrtsd",        Kw_Code,       Kh::Sse,              {0xF2,         0x0F,         0x51,         Payload_None}},
  {"sqrtss",        Kw_Code,       Kh::Sse,              {0xF3,         0x0F,         0x51,         Payload_None}},
  {"subpd",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x5C,         Payload_None}},
  {"subps",         Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x5C,         Payload_None}},
  {"subsd",         Kw_Code,       Kh::Sse,              {0xF2,         0x0F,         0x5C,         Payload_None}},
  {"subss",         Kw_Code,       Kh::Sse,              {0xF3,         0x0F,         0x5C,         Payload_None}},
  {"ucomisd",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x2E,         Payload_None}},
  {"ucomiss",       Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x2E,         Payload_None}},
  {"unpckhpd",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x15,         Payload_None}},
  {"unpckhps",      Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x15,         Payload_None}},
  {"unpcklpd",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x14,         Payload_None}},
  {"unpcklps",      Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x14,         Payload_None}},
  {"xorpd",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x57,         Payload_None}},
  {"xorps",         Kw_Code,       Kh::Sse,              {Payload_None, 0x0F,         0x57,         Payload_None}},
  {"pblendvb",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x10}},
  {"blendvps",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x14}},
  {"blendvpd",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x15}},
  {"ptest",         Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x17}},
  {"pmovsxbw",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x20}},
  {"pmovsxbd",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x21}},
  {"pmovsxbq",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x22}},
  {"pmovsxwd",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x23}},
  {"pmovsxwq",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x24}},
  {"pmovsxdq",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x25}},
  {"pmuldq",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x28}},
  {"pmulld",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x40}},
  {"pmulld",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x40}},
  {"pcmpeqq",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x29}},
  {"packusdw",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x2B}},
  {"pmovzxbw",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x30}},
  {"pmovzxbd",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x31}},
  {"pmovzxbq",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x32}},
  {"pmovzxwd",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x33}},
  {"pmovzxwq",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x34}},
  {"pmovzxdq",      Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x35}},
  {"pcmpgtq",       Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x37}},
  {"pminsb",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x38}},
  {"pminsd",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x39}},
  {"pminud",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x3B}},
  {"pminuw",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x3A}},
  {"pmaxsb",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x3C}},
  {"pmaxsd",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x3D}},
  {"pmaxuw",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x3E}},
  {"pmaxud",        Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x3F}},
  {"phminposuw",    Kw_Code,       Kh::Sse,              {0x66,         0x0F,         0x38,         0x41}},

  // SSE with an immediate byte: same four payload words
  {"cmppd",         Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0xC2,         Payload_None}},
  {"cmpps",         Kw_Code,       Kh::Sse_Imm8,         {Payload_None, 0x0F,         0xC2,         Payload_None}},
  {"cmpsd",         Kw_Code,       Kh::Sse_Imm8,         {0xF2,         0x0F,         0xC2,         Payload_None}},
  {"cmpss",         Kw_Code,       Kh::Sse_Imm8,         {0xF3,         0x0F,         0xC2,         Payload_None}},
  {"pinsrw",        Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0xC4,         Payload_None}},
  {"pshufd",        Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x70,         Payload_None}},
  {"pshufhw",       Kw_Code,       Kh::Sse_Imm8,         {0xF3,         0x0F,         0x70,         Payload_None}},
  {"pshuflw",       Kw_Code,       Kh::Sse_Imm8,         {0xF2,         0x0F,         0x70,         Payload_None}},
  {"pshufw",        Kw_Code,       Kh::Sse_Imm8,         {Payload_None, 0x0F,         0x70,         Payload_None}},
  {"pslldq",        Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x73,         Payload_None}},
  {"shufpd",        Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0xC6,         Payload_None}},
  {"shufps",        Kw_Code,       Kh::Sse_Imm8,         {Payload_None, 0x0F,         0xC6,         Payload_None}},
  {"roundps",       Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x08}},
  {"roundpd",       Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x09}},
  {"roundss",       Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x0A}},
  {"roundsd",       Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x0B}},
  {"blendps",       Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x0C}},
  {"blendpd",       Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x0D}},
  {"pblendw",       Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x0E}},
  {"pinsrb",        Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x20}},
  {"insertps",      Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x21}},
  {"pinsrd",        Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x22}},
  {"ddps",          Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x40}},
  {"ddpd",          Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x41}},
  {"mpsadbw",       Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x42}},
  {"pcmpestrm",     Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x60}},
  {"pcmpestri",     Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x61}},
  {"pcmpistrm",     Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x62}},
  {"pcmpistri",     Kw_Code,       Kh::Sse_Imm8,         {0x66,         0x0F,         0x3A,         0x63}},

  // CRC32, POPCNT: same four payload words
  {"crc32",         Kw_Code,       Kh::Crc32_Popcnt,     {0xF2,         0x0F,         0x38,         0xF1}},
  {"popcnt",        Kw_Code,       Kh::Crc32_Popcnt,     {0xF3,         0x0F,         0xB8,         Payload_None}},

  // SSE extract: same four payload words
  {"pextrb",        Kw_Code,       Kh::Sse_Extract,      {0x66, 0x0F, 0x3A, 0x14}},
  {"pextrw",        Kw_Code,       Kh::Sse_Extract,      {0x66, 0x0F, 0x3A, 0x15}},
  {"pextrd",        Kw_Code,       Kh::Sse_Extract,      {0x66, 0x0F, 0x3A, 0x16}},
  {"extractps",     Kw_Code,       Kh::Sse_Extract,      {0x66, 0x0F, 0x3A, 0x17}},

  // System and VMX
  {"sidt",          Kw_Code,       Kh::Sidt,             {0, 0, 0, 0}},
  {"lidt",          Kw_Code,       Kh::Lidt,             {0, 0, 0, 0}},
  {"lgdt",          Kw_Code,       Kh::Lgdt,             {0, 0, 0, 0}},
  {"sgdt",          Kw_Code,       Kh::Sgdt,             {0, 0, 0, 0}},
  {"arpl",          Kw_Code,       Kh::Arpl,             {0, 0, 0, 0}},
  {"bound",         Kw_Code,       Kh::Bound,            {0, 0, 0, 0}},
  {"invlpg",        Kw_Code,       Kh::Invlpg,           {0, 0, 0, 0}},
  {"ltr",           Kw_Code,       Kh::Ltr,              {0, 0, 0, 0}},
  {"str",           Kw_Code,       Kh::Str,              {0, 0, 0, 0}},
  {"stmxcsr",       Kw_Code,       Kh::Stmxcsr,          {0, 0, 0, 0}},
  {"lds",           Kw_Code,       Kh::Lds,              {0, 0, 0, 0}},
  {"les",           Kw_Code,       Kh::Les,              {0, 0, 0, 0}},
  {"lfs",           Kw_Code,       Kh::Lfs,              {0, 0, 0, 0}},
  {"lgs",           Kw_Code,       Kh::Lgs,              {0, 0, 0, 0}},
  {"lss",           Kw_Code,       Kh::Lss,              {0, 0, 0, 0}},
  {"clflush",       Kw_Code,       Kh::Clflush,          {0, 0, 0, 0}},
  {"vmxon",         Kw_Code,       Kh::Vmxon,            {0, 0, 0, 0}},
  {"vmptrld",       Kw_Code,       Kh::Vmptrld,          {0, 0, 0, 0}},
  {"vmptrst",       Kw_Code,       Kh::Vmptrst,          {0, 0, 0, 0}},
  {"vmclear",       Kw_Code,       Kh::Vmclear,          {0, 0, 0, 0}},

  // Data and reserve directives (`do` here is hidden by the FOR keyword `do` below)
  {"db",            Kw_Code | Kw_In_Struc,Kh::Data_Db,          {0, 0, 0, 0}},
  {"du",            Kw_Code | Kw_In_Struc,Kh::Data_Du,          {0, 0, 0, 0}},
  {"dw",            Kw_Code | Kw_In_Struc,Kh::Data_Dw,          {0, 0, 0, 0}},
  {"dd",            Kw_Code | Kw_In_Struc,Kh::Data_Dd,          {0, 0, 0, 0}},
  {"dq",            Kw_Code | Kw_In_Struc,Kh::Data_Dq,          {0, 0, 0, 0}},
  {"do",            Kw_Code | Kw_In_Struc,Kh::Data_Do,          {0, 0, 0, 0}},
  {"dt",            Kw_Code | Kw_In_Struc,Kh::Data_Dt,          {0, 0, 0, 0}},
  {"real4",         Kw_Code | Kw_In_Struc,Kh::Data_Real4,       {0, 0, 0, 0}},
  {"real8",         Kw_Code | Kw_In_Struc,Kh::Data_Real8,       {0, 0, 0, 0}},
  {"real10",        Kw_Code | Kw_In_Struc,Kh::Data_Real10,      {0, 0, 0, 0}},
  {"rb",            Kw_Code | Kw_In_Struc,Kh::Reserve_Rb,       {0, 0, 0, 0}},
  {"rw",            Kw_Code | Kw_In_Struc,Kh::Reserve_Rw,       {0, 0, 0, 0}},
  {"rd",            Kw_Code | Kw_In_Struc,Kh::Reserve_Rd,       {0, 0, 0, 0}},
  {"rq",            Kw_Code | Kw_In_Struc,Kh::Reserve_Rq,       {0, 0, 0, 0}},
  {"rt",            Kw_Code | Kw_In_Struc,Kh::Reserve_Rt,       {0, 0, 0, 0}},
  {"ro",            Kw_Code | Kw_In_Struc,Kh::Reserve_Ro,       {0, 0, 0, 0}},
  {"rs",            Kw_Code | Kw_In_Struc,Kh::Reserve_Rs,       {0, 0, 0, 0}},

  // Fill directives; payload 1: the first parser mode of the directive
  {"fb",            Kw_Code | Kw_In_Struc,Kh::Fill,             {Mode_Fb_Count, 0,   0,   0}},
  {"fw",            Kw_Code | Kw_In_Struc,Kh::Fill,             {Mode_Fw_Count, 0,   0,   0}},
  {"fd",            Kw_Code | Kw_In_Struc,Kh::Fill,             {Mode_Fd_Count, 0,   0,   0}},
  {"fq",            Kw_Code | Kw_In_Struc,Kh::Fill,             {Mode_Fq_Count, 0,   0,   0}},
  {"fs",            Kw_Code | Kw_In_Struc,Kh::Fill,             {Mode_Fs_Struc, 0,   0,   0}},

  // Location counter
  {"align",         Kw_Code | Kw_In_Struc,Kh::Align,            {0, 0, 0, 0}},

  // INVOKE
  {"invoke",        Kw_Code,       Kh::Invoke,           {0, 0, 0, 0}},
  {"cinvoke",       Kw_Code,       Kh::Cinvoke,          {0, 0, 0, 0}},

  // Run-time .if blocks
  {".if",           Kw_Code,       Kh::If,               {0, 0, 0, 0}},
  {".elseif",       Kw_Code,       Kh::Elseif,           {0, 0, 0, 0}},
  {".else",         Kw_Code,       Kh::Else,             {0, 0, 0, 0}},
  {".endif",        Kw_Code,       Kh::Endif,            {0, 0, 0, 0}},

  // Binary includes
  {"incbin",        Kw_Code,       Kh::Incbin,           {0, 0, 0, 0}},
  {"incfrom",       Kw_Code,       Kh::Incfrom,          {0, 0, 0, 0}},

  // ==== Kind: directive ====

  // Equates
  {"equ",           Kw_Directive,  Kh::Equ,              {0, 0, 0, 0}},

  // Text equates
  {"define",        Kw_Directive,  Kh::Tequ,             {0, 0, 0, 0}},
  {"tequ",          Kw_Directive,  Kh::Tequ,             {0, 0, 0, 0}},

  // Procedures
  {"proc",          Kw_Directive,  Kh::Proc,             {0, 0, 0, 0}},
  {"uses",          Kw_Directive,  Kh::Uses,             {0, 0, 0, 0}},
  {"arg",           Kw_Directive,  Kh::Arg,              {0, 0, 0, 0}},
  {"local",         Kw_Directive,  Kh::Local,            {0, 0, 0, 0}},
  {"endp",          Kw_Directive,  Kh::Endp,             {0, 0, 0, 0}},

  // Run-time loops
  {".repeat",       Kw_Code,       Kh::Repeat,           {0, 0, 0, 0}},
  {".until",        Kw_Directive,  Kh::Until,            {0, 0, 0, 0}},
  {".while",        Kw_Code,       Kh::While,            {0, 0, 0, 0}},
  {".endw",         Kw_Directive,  Kh::Endw,             {0, 0, 0, 0}},

  // Conditional assembly
  {"#ifdef",        Kw_Directive,  Kh::Hash_Ifdef,       {0, 0, 0, 0}},
  {"#ifndef",       Kw_Directive,  Kh::Hash_Ifndef,      {0, 0, 0, 0}},
  {"#else",         Kw_Directive,  Kh::Hash_Else,        {0, 0, 0, 0}},
  {"#endif",        Kw_Directive,  Kh::Hash_Endif,       {0, 0, 0, 0}},
  {"#ifnb",         Kw_Directive,  Kh::Hash_Ifnb,        {0, 0, 0, 0}},
  {"#ifb",          Kw_Directive,  Kh::Hash_Ifb,         {0, 0, 0, 0}},
  {"#if_used",      Kw_Directive,  Kh::Hash_If_Used,     {0, 0, 0, 0}},
  {"#if_not_used",  Kw_Directive,  Kh::Hash_If_Not_Used, {0, 0, 0, 0}},
  {"#if",           Kw_Directive,  Kh::Hash_If,          {0, 0, 0, 0}},

  // Macros, REPT and FOR (this `do` is the one found by lookups)
  {"macro",         Kw_Directive,  Kh::Macro,            {0, 0, 0, 0}},
  {"endm",          Kw_Directive,  Kh::Endm,             {0, 0, 0, 0}},
  {"rept",          Kw_Directive,  Kh::Rept,             {0, 0, 0, 0}},
  {"for",           Kw_Directive,  Kh::For,              {0, 0, 0, 0}},
  {"do",            Kw_Directive,  Kh::For_Do,           {0, 0, 0, 0}},

  // Generic mode setter; payload 1: the parser mode
  {"exitm",         Kw_Directive,  Kh::Set_Parser_Mode,  {Mode_Exitm, 0,   0,   0}},
  {"base",          Kw_Directive,  Kh::Set_Parser_Mode,  {Mode_Base, 0,   0,   0}},
  {"#define",       Kw_Directive,  Kh::Set_Parser_Mode,  {Mode_Define, 0,   0,   0}},
  {"$emit_parg",    Kw_Directive,  Kh::Set_Parser_Mode,  {Mode_Emit_Parg, 0,   0,   0}},
  {"min_size",      Kw_Directive,  Kh::Set_Parser_Mode,  {Mode_Min_Size, 0,   0,   0}},

  // Source include
  {"include",       Kw_Directive,  Kh::Include,          {0, 0, 0, 0}},

  // Imports and exports
  {"import_dll",    Kw_Directive,  Kh::Import_Dll,       {0, 0, 0, 0}},
  {"from_dll",      Kw_Directive,  Kh::Import_Dll,       {0, 0, 0, 0}},
  {"from",          Kw_Directive,  Kh::Import_Dll,       {0, 0, 0, 0}},
  {"import_lib",    Kw_Directive,  Kh::Import_Lib,       {0, 0, 0, 0}},
  {"from_lib",      Kw_Directive,  Kh::Import_Lib,       {0, 0, 0, 0}},
  {"import_func",   Kw_Directive,  Kh::Import_Func,      {0, 0, 0, 0}},
  {"import",        Kw_Directive,  Kh::Import_Func,      {0, 0, 0, 0}},
  {"extern",        Kw_Directive,  Kh::Extern,           {0, 0, 0, 0}},
  {"export",        Kw_Directive,  Kh::Export,           {0, 0, 0, 0}},
  {"public",        Kw_Directive,  Kh::Export,           {0, 0, 0, 0}},
  {"alias",         Kw_Directive,  Kh::Alias,            {0, 0, 0, 0}},
  {".entry",        Kw_Directive,  Kh::Entry,            {0, 0, 0, 0}},
  {"entry",         Kw_Directive,  Kh::Entry,            {0, 0, 0, 0}},

  // Structures and unions
  {"struc",         Kw_Directive,  Kh::Struc,            {0, 0, 0, 0}},
  {"struct",        Kw_Directive,  Kh::Struc,            {0, 0, 0, 0}},
  {"ends",          Kw_Directive,  Kh::Ends,             {0, 0, 0, 0}},
  {"union",         Kw_Directive,  Kh::Union,            {0, 0, 0, 0}},
  {"endu",          Kw_Directive,  Kh::Endu,             {0, 0, 0, 0}},

  // Enumerations
  {"enum",          Kw_Directive,  Kh::Enum,             {0, 0, 0, 0}},
  {"ende",          Kw_Directive,  Kh::Ende,             {0, 0, 0, 0}},

  // Location counter
  {"org",           Kw_Directive,  Kh::Org,              {0, 0, 0, 0}},
  {"disp",          Kw_Directive,  Kh::Disp,             {0, 0, 0, 0}},

  // Code mode
  {".use16",        Kw_Directive,  Kh::Use16,            {0, 0, 0, 0}},
  {".use32",        Kw_Directive,  Kh::Use32,            {0, 0, 0, 0}},
  {".use64",        Kw_Directive,  Kh::Use64,            {0, 0, 0, 0}},

  // Sections and section classes
  {"section",       Kw_Directive,  Kh::Section,          {0, 0, 0, 0}},
  {"class_code",    Kw_Directive,  Kh::Class_Code,       {0, 0, 0, 0}},
  {"class_data",    Kw_Directive,  Kh::Class_Data,       {0, 0, 0, 0}},
  {"class_imports", Kw_Directive,  Kh::Class_Imports,    {0, 0, 0, 0}},
  {"class_relocs",  Kw_Directive,  Kh::Class_Relocs,     {0, 0, 0, 0}},
  {"class_bss",     Kw_Directive,  Kh::Class_Bss,        {0, 0, 0, 0}},
  {"class_exports", Kw_Directive,  Kh::Class_Exports,    {0, 0, 0, 0}},
  {"class_rsrc",    Kw_Directive,  Kh::Class_Rsrc,       {0, 0, 0, 0}},

  // Resource scripts
  {"dialogex",      Kw_Directive,  Kh::Dialogex,         {0, 0, 0, 0}},
  {"menuex",        Kw_Directive,  Kh::Menuex,           {0, 0, 0, 0}},
  {"emit_rsrc",     Kw_Directive,  Kh::Emit_Rsrc,        {0, 0, 0, 0}},

  // #echo, #store, #load, option
  {"#echo",         Kw_Directive,  Kh::Echo,             {0, 0, 0, 0}},
  {"#store",        Kw_Directive,  Kh::Store,            {0, 0, 0, 0}},
  {"#load",         Kw_Directive,  Kh::Load,             {0, 0, 0, 0}},
  {"option",        Kw_Directive,  Kh::Option,           {0, 0, 0, 0}},

  // Date and time as data
  {"$time",         Kw_Directive,  Kh::Dir_Time,         {0, 0, 0, 0}},

  // Info lists
  {"$emit_info",    Kw_Directive,  Kh::Emit_Info,        {0, 0, 0, 0}},

  // ==== Kind: calling convention ====

  // Calling conventions; payload 1: the convention number
  {"stdcall",       Kw_Convention, Kh::Stdcall,          {0, 0, 0, 0}},
  {"cdecl",         Kw_Convention, Kh::Cdecl,            {1, 0, 0, 0}},
  {"noframe",       Kw_Convention, Kh::Noframe,          {3, 0, 0, 0}},
  {"win64",         Kw_Convention, Kh::Win64,            {5, 0, 0, 0}},
  {"win64_push",    Kw_Convention, Kh::Win64_Push,       {4, 0, 0, 0}},
  {"lin64",         Kw_Convention, Kh::Lin64,            {6, 0, 0, 0}},

  // ==== Kind: variable-argument marker ====

  // Variable-argument marker of PROC and imports
  {"varg",          Kw_Varg,       Kh::Varg,             {0, 0, 0, 0}},

  // ==== Kind: resource-script word (only inside a resource block) ====

  // Resource-script words
  {"begin",         Kw_Resource,   Kh::Begin,            {0, 0, 0, 0}},
  {"end",           Kw_Resource,   Kh::End,              {0, 0, 0, 0}},
  {"control",       Kw_Resource,   Kh::Control,          {0, 0, 0, 0}},
  {"popup",         Kw_Resource,   Kh::Popup,            {0, 0, 0, 0}},
  {"menuitem",      Kw_Resource,   Kh::Menuitem,         {0, 0, 0, 0}},

  // Resource-script words handled by the generic mode setter
  {"caption",       Kw_Resource,   Kh::Set_Parser_Mode,  {Mode_Caption, 0,   0,   0}},
  {"style",         Kw_Resource,   Kh::Set_Parser_Mode,  {Mode_Style, 0,   0,   0}},
};
// The count is the array's byte size over one record's size, so it follows every added or removed
// record with no edit, and Keyword_Names below takes it as its size. The payload words of a record
// mean what its group's comment says for that handler. For example, jz carries 74h and 84h: 70h+4
// for the short form and 80h+4 for the near form's second byte. je carries the same pair, so the
// two spellings reach one encoding. Payload_None marks an SSE word with no byte, such as the
// absent mandatory prefix of addps, where addpd has 66h.
constexpr uint32_t Builtin_Keyword_Count = sizeof(Builtin_Keywords) / sizeof(Builtin_Keywords[0]);

// Each register record holds the name, the size in bits, the number within its class and the
// class. Numbers repeat across classes and sizes: al, ax, eax, rax, r0, es, mm0, st0, xmm0 and dr0
// all carry 0, so only size and class together with the number tell them apart. Some names are
// aliases with identical record bodies. r0 to r7 match rax to rdi, r8 to r15 match rax2 to rdi2,
// and r8l or r12d differ from r8 or r12 only in size.
constexpr Register_Record Builtin_Registers[] = {
  // General, 8 bits (spl, bpl, sil, dil are 20-23: they need a bare REX)
  {"al",   8,   0,  Reg_General},
  {"cl",   8,   1,  Reg_General},
  {"dl",   8,   2,  Reg_General},
  {"bl",   8,   3,  Reg_General},
  {"ah",   8,   4,  Reg_General},
  {"ch",   8,   5,  Reg_General},
  {"dh",   8,   6,  Reg_General},
  {"bh",   8,   7,  Reg_General},
  {"r8l",  8,   8,  Reg_General},
  {"r9l",  8,   9,  Reg_General},
  {"r10l", 8,   10, Reg_General},
  {"r11l", 8,   11, Reg_General},
  {"r12l", 8,   12, Reg_General},
  {"r13l", 8,   13, Reg_General},
  {"r14l", 8,   14, Reg_General},
  {"r15l", 8,   15, Reg_General},
  {"spl",  8,   20, Reg_General},
  {"bpl",  8,   21, Reg_General},
  {"sil",  8,   22, Reg_General},
  {"dil",  8,   23, Reg_General},

  // General, 16 bits
  {"ax",   16,  0,  Reg_General},
  {"cx",   16,  1,  Reg_General},
  {"dx",   16,  2,  Reg_General},
  {"bx",   16,  3,  Reg_General},
  {"sp",   16,  4,  Reg_General},
  {"bp",   16,  5,  Reg_General},
  {"si",   16,  6,  Reg_General},
  {"di",   16,  7,  Reg_General},
  {"r8w",  16,  8,  Reg_General},
  {"r9w",  16,  9,  Reg_General},
  {"r10w", 16,  10, Reg_General},
  {"r11w", 16,  11, Reg_General},
  {"r12w", 16,  12, Reg_General},
  {"r13w", 16,  13, Reg_General},
  {"r14w", 16,  14, Reg_General},
  {"r15w", 16,  15, Reg_General},

  // Segment
  {"es",   16,  0,  Reg_Segment},
  {"cs",   16,  1,  Reg_Segment},
  {"ss",   16,  2,  Reg_Segment},
  {"ds",   16,  3,  Reg_Segment},
  {"fs",   16,  4,  Reg_Segment},
  {"gs",   16,  5,  Reg_Segment},

  // General, 32 bits
  {"eax",  32,  0,  Reg_General},
  {"ecx",  32,  1,  Reg_General},
  {"edx",  32,  2,  Reg_General},
  {"ebx",  32,  3,  Reg_General},
  {"esp",  32,  4,  Reg_General},
  {"ebp",  32,  5,  Reg_General},
  {"esi",  32,  6,  Reg_General},
  {"edi",  32,  7,  Reg_General},
  {"r8d",  32,  8,  Reg_General},
  {"r9d",  32,  9,  Reg_General},
  {"r10d", 32,  10, Reg_General},
  {"r11d", 32,  11, Reg_General},
  {"r12d", 32,  12, Reg_General},
  {"r13d", 32,  13, Reg_General},
  {"r14d", 32,  14, Reg_General},
  {"r15d", 32,  15, Reg_General},

  // General, 64 bits; r0-r15 and the ...2 aliases name the same registers
  {"rax",  64,  0,  Reg_General},
  {"rcx",  64,  1,  Reg_General},
  {"rdx",  64,  2,  Reg_General},
  {"rbx",  64,  3,  Reg_General},
  {"rsp",  64,  4,  Reg_General},
  {"rbp",  64,  5,  Reg_General},
  {"rsi",  64,  6,  Reg_General},
  {"rdi",  64,  7,  Reg_General},
  {"r0",   64,  0,  Reg_General},
  {"r1",   64,  1,  Reg_General},
  {"r2",   64,  2,  Reg_General},
  {"r3",   64,  3,  Reg_General},
  {"r4",   64,  4,  Reg_General},
  {"r5",   64,  5,  Reg_General},
  {"r6",   64,  6,  Reg_General},
  {"r7",   64,  7,  Reg_General},
  {"r8",   64,  8,  Reg_General},
  {"r9",   64,  9,  Reg_General},
  {"r10",  64,  10, Reg_General},
  {"r11",  64,  11, Reg_General},
  {"r12",  64,  12, Reg_General},
  {"r13",  64,  13, Reg_General},
  {"r14",  64,  14, Reg_General},
  {"r15",  64,  15, Reg_General},
  {"rax2", 64,  8,  Reg_General},
  {"rcx2", 64,  9,  Reg_General},
  {"rdx2", 64,  10, Reg_General},
  {"rbx2", 64,  11, Reg_General},
  {"rsp2", 64,  12, Reg_General},
  {"rbp2", 64,  13, Reg_General},
  {"rsi2", 64,  14, Reg_General},
  {"rdi2", 64,  15, Reg_General},

  // MMX
  {"mm0",  64,  0,  Reg_MMX},
  {"mm1",  64,  1,  Reg_MMX},
  {"mm2",  64,  2,  Reg_MMX},
  {"mm3",  64,  3,  Reg_MMX},
  {"mm4",  64,  4,  Reg_MMX},
  {"mm5",  64,  5,  Reg_MMX},
  {"mm6",  64,  6,  Reg_MMX},
  {"mm7",  64,  7,  Reg_MMX},

  // x87 stack
  {"st0",  64,  0,  Reg_X87},
  {"st1",  64,  1,  Reg_X87},
  {"st2",  64,  2,  Reg_X87},
  {"st3",  64,  3,  Reg_X87},
  {"st4",  64,  4,  Reg_X87},
  {"st5",  64,  5,  Reg_X87},
  {"st6",  64,  6,  Reg_X87},
  {"st7",  64,  7,  Reg_X87},

  // XMM
  {"xmm0", 128, 0,  Reg_XMM},
  {"xmm1", 128, 1,  Reg_XMM},
  {"xmm2", 128, 2,  Reg_XMM},
  {"xmm3", 128, 3,  Reg_XMM},
  {"xmm4", 128, 4,  Reg_XMM},
  {"xmm5", 128, 5,  Reg_XMM},
  {"xmm6", 128, 6,  Reg_XMM},
  {"xmm7", 128, 7,  Reg_XMM},
  {"xmm8", 128, 8,  Reg_XMM},
  {"xmm9", 128, 9,  Reg_XMM},
  {"xmm10",128, 10, Reg_XMM},
  {"xmm11",128, 11, Reg_XMM},
  {"xmm12",128, 12, Reg_XMM},
  {"xmm13",128, 13, Reg_XMM},
  {"xmm14",128, 14, Reg_XMM},
  {"xmm15",128, 15, Reg_XMM},

  // Control (cr8 is the only 64-bit one)
  {"cr0",  32,  0,  Reg_Control},
  {"cr2",  32,  2,  Reg_Control},
  {"cr3",  32,  3,  Reg_Control},
  {"cr4",  32,  4,  Reg_Control},
  {"cr7",  32,  7,  Reg_Control},
  {"cr8",  64,  0,  Reg_Control},

  // Debug
  {"dr0",  32,  0,  Reg_Debug},
  {"dr1",  32,  1,  Reg_Debug},
  {"dr2",  32,  2,  Reg_Debug},
  {"dr3",  32,  3,  Reg_Debug},
  {"dr4",  32,  4,  Reg_Debug},
  {"dr5",  32,  5,  Reg_Debug},
  {"dr6",  32,  6,  Reg_Debug},
  {"dr7",  32,  7,  Reg_Debug},
};
// This count is derived like the keyword count, so adding a register record needs no edit here,
// and Register_Names takes it as its size.
constexpr uint32_t Builtin_Register_Count = sizeof(Builtin_Registers) / sizeof(Builtin_Registers[0]);
// clang-format on

constexpr Keyword_Name_Table Keyword_Names(Builtin_Keyword_Count, [](uint32_t i) { return Builtin_Keywords[i].name; });
// Both name tables are constexpr variables, so they are built in a constant expression during
// compilation, and anything their construction cannot do at compile time stops the build. Each
// gets only a count and a lambda that returns the name of the record at a given index. The tables
// therefore see names alone, never kinds, handlers, sizes or payloads, and a record's place in its
// array is the only link between a name and the rest of its record.
constexpr Register_Name_Table Register_Names(Builtin_Register_Count,
                                             [](uint32_t i) { return Builtin_Registers[i].name; });

namespace {
// Including the .def file with X defined to stringize its first argument yields one string per
// entry, in file order, after "None". An entry X(Mov, handler) gives "Mov", and the handler
// argument is dropped here. Index i names Kh value i only while Kh lists None first and then the
// .def entries in this same order. The anonymous namespace keeps the array private to this file,
// so it is read only through Kh_Name.
constexpr const char* Kh_Names[] = {
    "None",
#define X(identity, handler) #identity,
#include "lang/keyword_handlers.def"
#undef X
};
// The assertion compares lengths only. A .def entry without a matching Kh value, or the reverse,
// fails the build, but two entries swapped in one list and not the other still compile and give
// wrong names.
static_assert(sizeof(Kh_Names) / sizeof(Kh_Names[0]) == static_cast<uint32_t>(Kh::Count));
}  // namespace

// Returns the spelled name of a handler identity. Kh::None gives "None", while Kh::Count or any
// value past it gives "?" instead of a read past the array's end.
const char* Kh_Name(Kh id) {
  // After the conversion to uint32_t, one comparison rejects every value outside 0 to Count-1. If
  // the enum's underlying type can hold a negative value, the conversion wraps it to a large one
  // that the same test rejects.
  const auto i = static_cast<uint32_t>(id);
  return i < static_cast<uint32_t>(Kh::Count) ? Kh_Names[i] : "?";
}

// Uses the same bounds test as Kh_Name, but the fallback is nullptr, so a caller must test the
// result before calling it. Keyword_Handlers is indexed by the Kh value just as Kh_Names is, so it
// gives the right handler only while it follows the same order.
Keyword_Handler Keyword_Handler_Of(Kh id) {
  const auto i = static_cast<uint32_t>(id);
  return i < static_cast<uint32_t>(Kh::Count) ? Keyword_Handlers[i] : nullptr;
}
