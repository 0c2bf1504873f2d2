// Structures, unions, `rs`, structure instances and enumerations.
#include "directives/struc.h"

#include <string>

#include "base/diag.h"
#include "base/options.h"
#include "base/text.h"
#include "directives/equates.h"
#include "encode/modrm.h"
#include "lang/dispatch.h"
#include "lang/expr.h"
#include "lang/operands.h"
#include "model/formats.h"
#include "model/imports.h"
#include "model/proc.h"
#include "model/relocs.h"
#include "model/sections.h"
#include "model/symbols.h"

namespace {

// The definition being read outgrew 4 GiB - 1 (reported once).
bool Struc_Too_Big = false;
// The largest value a 32-bit offset or size can hold. Struc_Grow_By passes ~0 for a size that must
// be refused, and ~0 is always above this limit.
constexpr uint64_t Struc_Size_Max = 0xFFFFFFFFull;

// True only for a token that is this single character, so "{" matches but "{x" does not.
bool Is_Char(const char* text, uint32_t length, char c) { return length == 1 && text[0] == c; }
// Only the first character is checked, so a quoted string of either quote kind counts.
bool Is_Quoted(const char* text, uint32_t length) { return length > 0 && (text[0] == '"' || text[0] == '\''); }

bool Has_Dot(const char* text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i)
    if (text[i] == '.') return true;
  return false;
}

// `.name` of the current definition, for member declarations.
int32_t Member_Find_Plain(int32_t structure, const char* name, uint32_t length) {
  char dotted[Struc_Name_Size + 1];
  // A name that cannot fit with its dot cannot be a member, so the search is skipped and -1 is
  // returned.
  if (length >= Struc_Name_Size) return -1;
  dotted[0] = '.';
  for (uint32_t i = 0; i < length; ++i) dotted[i + 1] = name[i];
  return Member_Find_In(structure, dotted, length + 1);
}

// Gives the n-th member in declaration order, or -1 when the structure index is out of range or n
// is past the last member. Initialisers rely on this to walk the members by position.
int32_t Member_By_Ordinal(int32_t structure, uint32_t n) {
  if (structure < 0 || static_cast<size_t>(structure) >= Strucs.Members_Of.size()) return -1;
  const std::vector<int32_t>& list = Strucs.Members_Of[static_cast<size_t>(structure)];
  return n < list.size() ? list[n] : -1;
}

// Drops the line's pending name, so nothing later in the statement declares or defines it.
void Clear_Pending() {
  Params.pending_name = nullptr;
  Params.pending_length = 0;
}

// Offsets and sizes are 32-bit: a structure that would outgrow them is
// refused, never cut to fit.
bool Struc_Size_Fits(uint64_t size) {
  if (size <= Struc_Size_Max) return true;
  // The error is shown once per definition. Struc_Name clears the flag when the next definition
  // starts.
  if (!Struc_Too_Big) {
    const int32_t c = Strucs.Struc_Current;
    Error_Text("Structure is too big: ", Strucs.Strucs.Name(c), Strucs.Strucs.Name_Length(c));
    Struc_Too_Big = true;
  }
  return false;
}

// The structure grows by a member's bytes (pass 1 only); inside a union only
// the union's largest member counts.
void Struc_Grow_By(uint64_t bytes) {
  // Sizes are set only in pass 1; later passes keep the pass-1 sizes. Outside a definition nothing
  // grows.
  if (Pass.Pass_Number != 1 || Strucs.Struc_Current < 0) return;
  // Inside a union the structure does not grow yet. Members of 4 and 8 bytes leave Union_Largest
  // at 8, and the outermost ENDU adds those 8 to the structure.
  if (Strucs.Union_Depth >= 0) {
    if (bytes > Strucs.Union_Largest && Struc_Size_Fits(bytes)) Strucs.Union_Largest = static_cast<uint32_t>(bytes);
    return;
  }
  Struc_Record& s = Strucs.Strucs[Strucs.Struc_Current];
  // A member that is already too big becomes ~0 so it is refused. A size of 0xFFFFFFF0 plus 0x20
  // gives 0x100000010, which is refused, and s.size stays unchanged.
  const uint64_t size = bytes > Struc_Size_Max ? ~0ull : s.size + bytes;
  if (Struc_Size_Fits(size)) s.size = static_cast<uint32_t>(size);
}

int32_t Member_Create(const char* name, uint32_t length, uint32_t type, int32_t nested, uint32_t count) {
  const int32_t owner = Strucs.Struc_Current;
  char full[Struc_Name_Size];
  uint32_t n = 0;
  char dotted[Struc_Name_Size + 1];
  // The dotted form is built only when it fits; a name that does not fit is refused by the next
  // test before dotted is read.
  if (length < Struc_Name_Size) {
    dotted[0] = '.';
    for (uint32_t i = 0; i < length; ++i) dotted[i + 1] = name[i];
  }
  // Full_Name joins the owner's name and the dotted member name into full. Its failure, a name too
  // long, or a NUL in the name is reported with owner.name.
  if (length >= Struc_Name_Size || Str_Has_Nul(name, length) || !Full_Name(owner, dotted, length + 1, full, &n)) {
    std::string text(Strucs.Strucs.Name(owner), Strucs.Strucs.Name_Length(owner));
    text.append(".").append(name, length);
    Error_Text("STRUC, member name too long: ", text.data(), static_cast<uint32_t>(text.size()));
    return -1;
  }
  // Members are kept under the full name, so equal member names in different structures stay
  // apart.
  int32_t i = Strucs.Members.Add(full, n, Symbol_Hash(full, n));
  if (Has_Dot(name, length)) Strucs.Dotted_Names = true;
  if (i < 0) {
    Error_Text("Memory, can NOT create more structure members:", name, length);
    Diag.Stop_Flag += 1;
    return -1;
  }
  Member_Record& m = Strucs.Members[i];
  m.type = type;
  // A member starts at the structure's size so far. Inside a union the size only grows at ENDU, so
  // all members of one union share this offset.
  m.offset = Strucs.Strucs[owner].size;
  m.nested = nested;
  m.count = count;
  m.owner = owner;
  m.use_count = 0;
  // Members_Of keeps each structure's members in order, for Member_By_Ordinal.
  Strucs.Members_Of[static_cast<size_t>(owner)].push_back(i);
  // Member_Tags is grown to cover index i before the tag is stored.
  Strucs.Member_Tags.resize(static_cast<size_t>(i) + 1);
  Strucs.Member_Tags[static_cast<size_t>(i)] = Member_Tag(dotted, length + 1);
  Struc_Record& s = Strucs.Strucs[owner];
  // members_in_row stays true only while each new member index directly follows the last one. With
  // first_member 5 and two members so far, index 7 keeps it true and any other index clears it.
  if (s.member_count == 0) s.first_member = i;
  else if (s.first_member + static_cast<int32_t>(s.member_count) != i) s.members_in_row = false;
  s.member_count += 1;
  return i;
}

// The line's pending name becomes a member (pass 1) or is checked (later
// passes); then the structure grows by the member's bytes.
void Declare_Member(uint32_t type, int32_t nested, uint32_t count, uint64_t bytes) {
  const char* name = Params.pending_name;
  const uint32_t length = Params.pending_length;
  // The name is cleared before any return, so a refused member is never left behind for later
  // steps.
  Clear_Pending();
  // A skipped definition, or no open structure, declares nothing and grows nothing.
  if (Struc_Skip || Strucs.Struc_Current < 0) return;
  // An unnamed member is not recorded, but its bytes still grow the structure below.
  if (length) {
    const int32_t existing = Member_Find_Plain(Strucs.Struc_Current, name, length);
    // Pass 1 makes members; later passes only check that the pass-1 member is there.
    if (Pass.Pass_Number == 1) {
      if (existing >= 0) Error_Text("Struc member already defined ", name, length);
      else Member_Create(name, length, type, nested, count);
    } else if (existing < 0) {
      Error_Text("Struc member not defined ", name, length);
    }
  }
  // The structure grows even after a duplicate-name error, so the offsets of the following members
  // are the same as without the error.
  Struc_Grow_By(bytes);
}

// A count of a reserve or `rs`: expression, then equate.
bool Count_Of(const char* text, uint32_t length, bool equate_first, uint64_t* count) {
  // With equate_first the equate table is searched before the expression, and otherwise after it.
  // Rs_Count outside a definition asks for equate first; member declarations ask for expression
  // first.
  if (equate_first && Equ_Find(text, length, count) >= 0) return true;
  Eval_Result r = Eval_Value(text, length);
  if (r.status == 0) {
    *count = r.value;
    return true;
  }
  return !equate_first && Equ_Find(text, length, count) >= 0;
}

// A structure label has no scalar size: an operand on it takes its size from
// a keyword or from the other operand; its members keep theirs.
void Define_Instance_Label(int32_t structure) {
  const char* name = Params.pending_name;
  const uint32_t length = Params.pending_length;
  // The label is defined with size 0 and no scalar size of its own.
  Label_Define_Pending(0);  // without a label, it may continue the data label before it
  if (!length) return;
  // Links the label to its structure, so operands can reach its members.
  Label_Set_Structure(name, length, structure);
}

// ---- Instance initialisers ---------------------------------------------------------

void Init_Push() {
  // Init_Overflow counts braces that got no level. Struc_Init_Item swallows one closing brace for
  // each before any real pop.
  if (Strucs.Init_Depth >= Struc_Init_Depth) {
    Error_Msg("STRUC, init, max level reached ");
    Strucs.Init_Overflow += 1;  // its closing brace is taken without a level
    return;
  }
  // The parent level is saved before the brace changes Strucs.Init, and Init_Pop brings it back.
  Strucs.Init_Stack[Strucs.Init_Depth++] = Strucs.Init;
}

bool Init_Pop() {
  if (Strucs.Init_Depth == 0) {
    Error_Msg("STRUC, init, unmached or orphan } ");
    return false;
  }
  Strucs.Init = Strucs.Init_Stack[--Strucs.Init_Depth];
  return true;
}

// Runs after each value or '?'. Clearing the explicit offset makes a `member = value` cover one
// value only. A named value does not move the position, so the next plain item carries on where
// the positional walk stopped.
void Init_Advance() {
  Struc_Init_Level& l = Strucs.Init;
  l.explicit_offset = -1;
  l.explicit_type = -1;
  if (l.named) l.named = 0;
  else if (l.array) Strucs.Array_Index += 1;
  else l.ordinal += 1;
}

void Init_Open_Brace(const char* text, uint32_t length) {
  // The depth is noted so a refused push can be seen: the depth then stays the same.
  const uint32_t depth = Strucs.Init_Depth;
  Init_Push();
  if (Strucs.Init_Depth == depth) return;  // no level left
  Struc_Init_Level& l = Strucs.Init;
  // A brace fills the member at the current position.
  const int32_t mi = Member_By_Ordinal(l.structure, l.ordinal);
  // The level is already pushed here, so its '}' still pops it.
  if (mi < 0) {
    Error_Text("STRUC, too many initializations: ", text, length);
    return;
  }
  const Member_Record& m = Strucs.Members[mi];
  // A nested structure: the new level walks the nested structure's members from its first.
  if (m.nested >= 0) {
    l.structure = m.nested;
    l.size = Strucs.Strucs[m.nested].size;
    l.array = 0;
  } else if (m.count > 1) {
    l.array = 1;
    Strucs.Array_Index = 0;
    Strucs.Array_Count = m.count;
    Strucs.Array_Type = m.type;
  } else {
    Error_Text("STRUC, init, this member can not use {}: ", Strucs.Members.Name(mi), Strucs.Members.Name_Length(mi));
    Diag.Stop_Flag += 1;
    return;
  }
  l.ordinal = 0;
  l.named = 0;
  l.explicit_offset = -1;
  l.explicit_type = -1;
  // Fields of the new level are relative to the member. For an instance at write offset 100 and a
  // member at offset 8, the nested fields are written from 108.
  l.base_offset += m.offset;
  l.base_address += m.offset;
}

// The value of an item and whether it is an address (its section is left in
// Reloc_Target_Section). 0: a value; 1: a member name of the level; -1: unknown.
int Init_Value(const char* text, uint32_t length, uint64_t* value, bool* address, bool* rva) {
  *rva = false;
  // Cleared so that Init_Write's overflow check sees only this item's evaluation.
  Expr.Expr_Overflow = 0;
  uint32_t found = 0, section = 0;
  // Procedure addresses are tried first, then labels, then a general expression, then member
  // names.
  if (Proc_Address(text, length, &found, &section)) {
    Sections.Reloc_Target_Section = section;
    *value = found;
    *address = true;
    return 0;
  }
  Label_Hit hit;
  if (Label_Find_Any(text, length, 0, &hit) >= 0) {
    *value = hit.address;
    *address = true;
    return 0;
  }
  // An expression is an address only when it is relocatable; it is image-relative when its
  // relocation kind is Rva32.
  Eval_Result r = Eval_Value(text, length);
  if (r.status == 0) {
    *value = r.value;
    *address = Expr.Expr_Relocatable != 0;
    *rva = Expr.Expr_Reloc_Kind == Reloc_Rva32;
    return 0;
  }
  // A member name of the current level starts `member = value`: the next value goes to that
  // member's offset and type.
  const int32_t mi = Member_Find_Plain(Strucs.Init.structure, text, length);
  if (mi >= 0) {
    Strucs.Init.explicit_offset = static_cast<int32_t>(Strucs.Members[mi].offset);
    Strucs.Init.explicit_type = static_cast<int32_t>(Strucs.Members[mi].type);
    Strucs.Init.named = 1;
    return 1;
  }
  // An unknown item, such as a forward name in pass 1.
  return -1;
}

void Init_Write(uint32_t field, uint32_t type, uint64_t value, bool address, bool rva, const char* text,
                uint32_t length) {
  const Struc_Init_Level& l = Strucs.Init;
  // Field widths come from the type in bits: 8→1, 16→2, 64→8, and any other type is written as 4
  // bytes.
  const uint32_t bytes = type == 8 ? 1 : type == 16 ? 2 : type == 64 ? 8 : 4;
  // A field holds its value whole: a byte -128..255, a word -32768..65535,
  // a dword any 32-bit pattern.
  if ((bytes < 8 && !Imm_Fits(value, bytes * 8)) || Expr.Expr_Overflow)
    Error_Text("STRUC, init, this value is too big: ", text, length);
  if (address) {
    // As in dd and dq: an image-relative value (`<rva x>`) is no address to
    // rebase, and only a 32-bit field has a relocation kind for it.
    if (bytes == 4 || (bytes == 8 && !rva)) {
      // An 8-byte field gets Abs64, an image-relative 4-byte field gets Rva32, and any other
      // 4-byte field gets Abs32. Fields of 1 or 2 bytes and 8-byte rva fields get no relocation;
      // outside flat output they are reported.
      const uint32_t kind = bytes == 8 ? Reloc_Abs64 : rva ? Reloc_Rva32 : Reloc_Abs32;
      Reloc_Record* rec =
          Reloc_Add_Struc_Field(l.base_address, l.base_offset, field, Sections.Reloc_Target_Section, kind);
      if (rec && kind == Reloc_Abs32) rec->zero_extended = 1;  // a dword field is no signed one
      // A 64-bit address is written as Reloc_Abs64_Value makes it.
      if (kind == Reloc_Abs64) value = Reloc_Abs64_Value(value);
    } else if (!Output_Is_Flat()) {
      Error_Text("Data, item can not hold a relocatable address: ", text, length);
    }
  }
  uint8_t b[8];
  // Bytes go low byte first: 0x1234 in a word field is 34 12.
  for (uint32_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  // Overwrites part of the block Struc_Init_Mode already reserved for the instance.
  Emit_Patch(l.base_offset + field, b, bytes);
}

void Struc_Init_Item(const char* text, uint32_t length) {
  Struc_Init_Level& l = Strucs.Init;
  if (Is_Char(text, length, '}')) {
    // A closing brace whose opening brace got no level is swallowed here.
    if (Strucs.Init_Overflow) {
      Strucs.Init_Overflow -= 1;
      return;
    }
    // At depth 0 the brace closes the instance's own opening brace, which was never pushed, and
    // the initialiser ends.
    if (Strucs.Init_Depth == 0) {
      Parser.Parser_Mode = 0;
      return;
    }
    // After a nested level closes, the parent moves past the member the braces filled.
    if (Init_Pop()) Strucs.Init.ordinal += 1;
    return;
  }
  // The '=' of `member = value` carries nothing: the member name has already set the target.
  if (Is_Char(text, length, '=')) return;
  if (Is_Char(text, length, '{')) {
    Init_Open_Brace(text, length);
    return;
  }
  int32_t mi = -1;
  // An array with Array_Count 4 takes indexes 0..3; a fifth item is refused.
  if (l.array) {
    if (Strucs.Array_Index >= Strucs.Array_Count) {
      Error_Text("STRUC, init, too many items in {}: ", text, length);
      return;
    }
  } else if (l.explicit_offset < 0) {
    mi = Member_By_Ordinal(l.structure, l.ordinal);
    if (mi < 0) {
      Error_Text("STRUC, too many initializations: ", text, length);
      return;
    }
  }
  // '?' leaves the reserved bytes as they are and only moves to the next position.
  if (Is_Char(text, length, '?')) {
    Init_Advance();
    return;
  }
  uint64_t value = 0;
  bool address = false, rva = false;
  const int found = Init_Value(text, length, &value, &address, &rva);
  if (found == 1) return;  // member = value: the value follows
  if (found < 0) {
    // Pass 1 lets an unknown item pass, because it may be defined further on. The position still
    // moves, so later items keep their fields.
    if (Pass.Pass_Number > 1) Error_Text("STRUC, init, unknown item: ", text, length);
    Init_Advance();
    return;
  }
  uint32_t field = 0, type = 0;
  if (l.explicit_offset >= 0) {
    field = static_cast<uint32_t>(l.explicit_offset);
    type = static_cast<uint32_t>(l.explicit_type);
  } else if (l.array) {
    type = Strucs.Array_Type;
    // Array elements of 80 and 128 bits take 10 and 16 bytes of room, and unknown types take 4.
    // For type 16 the element at index 3 is at field 6.
    const uint32_t unit = type == 8 ? 1 : type == 16 ? 2 : type == 64 ? 8 : type == 80 ? 10 : type == 128 ? 16 : 4;
    field = Strucs.Array_Index * unit;
  } else {
    field = Strucs.Members[mi].offset;
    type = Strucs.Members[mi].type;
  }
  Init_Write(field, type, value, address, rva, text, length);
  Init_Advance();
}

// An instance of the structure being defined, inside its own definition.
bool Contains_Itself(int32_t structure) {
  // Compares only against the definition now open.
  if (structure < 0 || structure != Strucs.Struc_Current) return false;
  Clear_Pending();
  Error_Text("Structure can not contain itself: ", Strucs.Strucs.Name(structure), Strucs.Strucs.Name_Length(structure));
  return true;
}

void Struc_Init_Mode(const char* text, uint32_t length) {
  const int32_t s = Strucs.Init.structure;
  // An unknown structure counts as size 0.
  const uint32_t size = s >= 0 ? Strucs.Strucs[s].size : 0;
  Parser.Parser_Mode = 0;
  // Inside a definition, `name ?` declares a member holding the whole nested structure; any other
  // form is refused.
  if (Struc_Is_Open()) {
    // A nested instance inside a definition is a member.
    if (Contains_Itself(s)) return;
    if (Is_Char(text, length, '?')) Declare_Member(8, s, 1, size);
    else {
      Clear_Pending();
      Error_Text("STRUC, can not initialize in definition: ", text, length);
    }
    return;
  }
  // Outside a definition the label is defined first, whichever form follows.
  Define_Instance_Label(s);
  if (Is_Char(text, length, '?')) {
    Emit_Reserve(size);
    return;
  }
  // '0' fills the instance with zero bytes.
  if (Is_Char(text, length, '0')) {
    Emit_Repeat(0, size);
    return;
  }
  if (Is_Char(text, length, '{')) {
    // Nothing is emitted when the section has no room for the block.
    if (!Emit_Fits(size) && !Emit_Room_Only(size)) return;
    Struc_Init_Level& l = Strucs.Init;
    l.size = size;
    // The base is taken before reserving, so the patches land inside the reserved block.
    l.base_offset = Sections.Section_Write_Offset;
    l.base_address = Sections.Location_Counter;
    l.ordinal = 0;
    l.named = 0;
    l.array = 0;
    l.explicit_offset = -1;
    l.explicit_type = -1;
    // Each instance starts with an empty level stack and no swallowed braces.
    Strucs.Init_Depth = 0;
    Strucs.Init_Overflow = 0;
    Emit_Reserve(size);
    // From here each word goes to Struc_Init_Item until the brace that matches this one.
    Parser.Parser_Mode = Mode_Struc_Init;
    return;
  }
  Error_Text("STRUC, unknown initialization mode: ", text, length);
}

// ---- Structure definitions --------------------------------------------------------

void Struc_Name(const char* text, uint32_t length) {
  Parser.Parser_Mode = 0;
  Struc_Skip = false;
  // A new definition may report its size again.
  Struc_Too_Big = false;
  // With Struc_Skip set, the member lines of this definition declare nothing until ENDS.
  if (length >= Struc_Name_Size || Str_Has_Nul(text, length)) {
    Error_Text("STRUC, name too long: ", text, length);
    Struc_Skip = true;
    return;
  }
  int32_t i = Strucs.Strucs.Find(text, length);
  // Pass 1 refuses a name that is already taken by any listed kind. Name_Taken reports its own
  // error, so only an existing structure is reported here.
  if (Pass.Pass_Number == 1) {
    if (i >= 0 || Name_Taken("Structure already defined: ", text, length,
                             Name_Label | Name_Equate | Name_Proc | Name_Text | Name_Local | Name_Macro)) {
      if (i >= 0) Error_Text("Structure already defined: ", text, length);
      Struc_Skip = true;
      return;
    }
    i = Strucs.Strucs.Add(text, length, Symbol_Hash(text, length));
    if (Has_Dot(text, length)) Strucs.Dotted_Names = true;
    if (i < 0) {
      Error_Text("Can not create more structures: ", text, length);
      Diag.Stop_Flag += 1;
      Struc_Skip = true;
      return;
    }
    // A new structure starts empty, with its members considered to be in a row.
    Strucs.Strucs[i].size = 0;
    Strucs.Strucs[i].use_count = 0;
    Strucs.Strucs[i].first_member = -1;
    Strucs.Strucs[i].member_count = 0;
    Strucs.Strucs[i].members_in_row = true;
    Strucs.Members_Of.resize(static_cast<size_t>(i) + 1);
  } else if (i < 0) {
    Error_Text("Structure unknown: ", text, length);
    Struc_Skip = true;
    return;
  }
  Strucs.Struc_Current = i;
  // -1 means the definition is not inside a union.
  Strucs.Union_Depth = -1;
}

// ---- rs -------------------------------------------------------------------------------

void Rs_Struc_Name(const char* text, uint32_t length) {
  const int32_t i = Strucs.Strucs.Find(text, length);
  // A known structure: its size is the unit for the count that follows.
  if (i >= 0) {
    Strucs.Strucs[i].use_count += 1;
    Strucs.Rs_Structure = i;
    Strucs.Rs_Size = Strucs.Strucs[i].size;
    Parser.Parser_Mode = Mode_Rs_Count;
    return;
  }
  // In pass 1 the structure may be defined further on, so 8 bytes per unit stand in and the count
  // is still read. Later passes report the name instead.
  if (Pass.Pass_Number == 1) {
    Strucs.Rs_Structure = -1;
    Strucs.Rs_Size = 8;
    Parser.Parser_Mode = Mode_Rs_Count;
    return;
  }
  Error_Text("RS, expecting structure name: ", text, length);
  Clear_Pending();
  // The rest of the statement is skipped.
  Parser.Parser_Mode = Mode_Skip_Statement;
}

void Rs_Count(const char* text, uint32_t length) {
  Parser.Parser_Mode = 0;
  const uint32_t size = Strucs.Rs_Size;
  uint64_t count = 0;
  // Inside a definition, `rs` declares a member that holds count copies of the structure.
  if (Struc_Is_Open()) {
    if (Contains_Itself(Strucs.Rs_Structure)) return;
    if (!Count_Of(text, length, false, &count)) {
      Clear_Pending();
      if (Pass.Pass_Number == 1) Error_Text("unknown data count:", text, length);
      return;
    }
    // The product is tested through a division, so it cannot overflow. Size 16 with count
    // 0x10000000 is above the limit, so ~0 is passed and Struc_Size_Fits refuses it.
    const bool fits = size == 0 || count <= Struc_Size_Max / size;
    Declare_Member(8, Strucs.Rs_Structure, 1, fits ? count * size : ~0ull);
    return;
  }
  Define_Instance_Label(Strucs.Rs_Structure);
  const bool known = Count_Of(text, length, true, &count);
  // A count that is negative as a signed value, or a product above 4 GiB - 1, is not reserved.
  if (known && static_cast<int64_t>(count) >= 0 && (size == 0 || count <= 0xFFFFFFFFull / size)) {
    Emit_Reserve(static_cast<uint32_t>(count) * size);
    return;
  }
  // In pass 1 an unknown count reserves 4 bytes so the pass can continue; later passes report it.
  if (Pass.Pass_Number == 1) Emit_Reserve(4);
  else Error_Text("RS, expecting structure count: ", text, length);
}

// ---- Enumerations ---------------------------------------------------------------------

void Enum_Param(const char* text, uint32_t length) {
  // Enum_Params counts the parameters read: the name, then the start value, then the maximum.
  if (Strucs.Enum_Params == 0) {
    Strucs.Enum_Params = 1;
    if (length >= Struc_Name_Size || Str_Has_Nul(text, length)) {
      Error_Text("ENUM, name too long: ", text, length);
      // With no current enumeration, its items are recorded on no enumeration.
      Strucs.Enum_Current = -1;
      return;
    }
    int32_t i = Strucs.Enums.Find(text, length);
    if (Pass.Pass_Number == 1) {
      if (i >= 0) {
        Error_Text("ENUM: double defined? : ", text, length);
      } else {
        i = Strucs.Enums.Add(text, length, Symbol_Hash(text, length));
        if (i < 0) {
          Error_Text("Can not create more ENUM's ", text, length);
          Diag.Stop_Flag += 1;
        }
      }
    } else if (i < 0) {
      Error_Text("ENUM: not defined? : ", text, length);
    }
    Strucs.Enum_Current = i;
    return;
  }
  Eval_Result r = Eval_Value(text, length);
  // Values are cut to 32 bits.
  uint32_t v = static_cast<uint32_t>(r.value);
  if (r.status != 0) {
    // A forward value is 0 in pass 1; later passes know it.
    if (Pass.Pass_Number > 1) Error_Text("ENUM, expecting start value here: ", text, length);
    v = 0;
  } else if (Expr.Expr_Relocatable && !Output_Is_Flat()) {
    // Items are numbers: an address moves with its section, a number does not.
    Error_Final_Text("ENUM, expecting start value here: ", text, length);
  }
  if (Strucs.Enum_Params == 1) {
    // The start value becomes the value of the first item.
    Strucs.Enum_Value = v;
    if (Strucs.Enum_Current >= 0) Strucs.Enums[Strucs.Enum_Current].start = v;
    Strucs.Enum_Params = 2;
    return;
  }
  if (Strucs.Enum_Params == 2) {
    Strucs.Enum_Max = v;
    if (Strucs.Enum_Current >= 0) Strucs.Enums[Strucs.Enum_Current].max = v;
    // The items start on the next line: a further word on this one is a
    // fourth parameter, not an item.
    Strucs.Enum_Params = 3;
    return;
  }
  // Any parameter past the third is refused.
  Error_Text("ENUM, too many parameters: ", text, length);
}

void Enum_Item(const char* text, uint32_t length) {
  // ENDE is recognised in any letter case and closes the enumeration.
  if (Str_Equal_Lower(text, length, "ende", 4)) {
    Strucs.Enum_Current = -1;
    Parser.Parser_Mode = 0;
    return;
  }
  // Items count up from the start value: start 10 gives items 10, 11, 12.
  const uint32_t value = Strucs.Enum_Value;
  if (Pass.Pass_Number == 1) {
    // In pass 1 each accepted item becomes a constant equate. The enumeration's item count grows
    // even for a refused item.
    if (length >= Symbol_Name_Size || Str_Has_Nul(text, length)) {
      Error_Text("ENUM, name too long: ", text, length);
    } else if (Equ_Find(text, length, nullptr) >= 0) {
      Error_Text("ENUM, item is double defined: ", text, length);
    } else if (!Name_Taken("ENUM, item is double defined: ", text, length, Equ_Other_Kinds)) {
      const int32_t e = Equ_Create(text, length, value, 0);
      if (e >= 0) Symbols.Equates[e].flags |= Equ_Enum_Item | Equ_Constant;
    }
    if (Strucs.Enum_Current >= 0) Strucs.Enums[Strucs.Enum_Current].count += 1;
  } else {
    // Later passes find the pass-1 equate and bring its value up to date.
    const int32_t e = Equ_Find(text, length, nullptr);
    if (e < 0) {
      Error_Text("ENUM, item has pass dependent error: ", text, length);
    } else {
      Equ_Met_Here(e);
      Equ_Record& r = Symbols.Equates[e];
      r.use_count -= 1;
      // A changed value raises Change_Counter, so another pass is needed.
      if (Equ_Assigned(e)) {
        Equ_Assign(e, value, 0, false);
      } else if (r.value != value) {
        r.value = value;
        Pass.Change_Counter += 1;
      }
    }
  }
  // A maximum defined further down is known from pass 2 on.
  if (value > Strucs.Enum_Max) Error_Final_Text("ENUM, item is above max: ", text, length);
  // The next item takes the following number.
  Strucs.Enum_Value = value + 1;
}

}  // namespace

// Lets other statements, such as `org`, grow the open structure by the same rules.
void Struc_Org_Grow(uint64_t bytes) { Struc_Grow_By(bytes); }

void Struc_File_End_Checks() {
  if (Diag.Stop_Flag) return;  // a stopped pass did not reach the end
  // An enumeration and an initialiser end with the file that opened them
  // (a file starts at statement level); a definition may go on after an
  // include and is reported at the end of the main file.
  if (Parser.Parser_Mode == Mode_Enum_Item && Strucs.Enum_Current >= 0) {
    // The open enumeration is named in the message.
    const Enum_Record& e = Strucs.Enums[Strucs.Enum_Current];
    Error_Text("ENUM, ENDE is missing: ", e.name, e.name_length);
  }
  if (Parser.Parser_Mode == Mode_Struc_Init) Error_Msg("An accolade is left open ...");
  // A file that leaves an enumeration or initialiser open does not pass that state on: the mode
  // returns to statement level.
  if (Parser.Parser_Mode == Mode_Enum_Item || Parser.Parser_Mode == Mode_Struc_Init) {
    Strucs.Enum_Current = -1;
    Strucs.Init_Depth = 0;
    Parser.Parser_Mode = 0;
  }
  // Only the main file's end reports a definition left open.
  if (Diag.Include_Depth == 0 && Strucs.Struc_Current >= 0) {
    const int32_t c = Strucs.Struc_Current;
    Error_Text("STRUC, ENDS is missing: ", Strucs.Strucs.Name(c), Strucs.Strucs.Name_Length(c));
  }
}

void Struc_Data_Member(const char* text, uint32_t length, uint32_t bits, uint32_t unit_bytes, bool count) {
  Parser.Parser_Mode = 0;
  // A string cannot size a member, so it is refused and the pending name is dropped.
  if (Is_Quoted(text, length)) {
    Clear_Pending();
    Error_Text("STRUC, string can not declare a member: ", text, length);
    return;
  }
  // A data item declares one unit.
  if (!count) {
    Declare_Member(bits, -1, 1, unit_bytes);
    return;
  }
  uint64_t n = 0;
  // A reserve count must be known, not negative as a signed value, and fit in 4 GiB - 1 bytes.
  // With unit 4, 0x40000000 units are refused.
  if (!Count_Of(text, length, false, &n) || static_cast<int64_t>(n) < 0 || n > 0xFFFFFFFFull / unit_bytes) {
    Clear_Pending();
    if (Pass.Pass_Number == 1) Error_Text("unknown data count:", text, length);
    return;
  }
  Declare_Member(bits, -1, static_cast<uint32_t>(n), n * unit_bytes);
}

// ---- Keyword handlers --------------------------------------------------------------------

void Dir_Struc(const Keyword_Entry*) { Parser.Parser_Mode = Mode_Struc_Name; }

void Dir_Ends(const Keyword_Entry*) {
  // An unmatched ENDS is reported, but the state below is still reset.
  if (!Struc_Is_Open()) Error_Msg("Unmached ENDS? : ");
  // A union open at ENDS is reported; its largest member is not added.
  if (Strucs.Union_Depth >= 0 && Strucs.Struc_Current >= 0) {
    const int32_t c = Strucs.Struc_Current;
    Error_Text("ENDS, UNION is not closed: ", Strucs.Strucs.Name(c), Strucs.Strucs.Name_Length(c));
  }
  Strucs.Union_Depth = -1;
  Strucs.Struc_Current = -1;
  Struc_Skip = false;
  Parser.Parser_Mode = 0;
}

void Dir_Union(const Keyword_Entry*) {
  Parser.Parser_Mode = 0;
  if (!Struc_Is_Open()) {
    Error_Msg("UNION, unnamed union outside of STRUC ? ");
    return;
  }
  // Unions may nest; only the outermost one starts a fresh largest member.
  Strucs.Union_Depth += 1;
  if (Strucs.Union_Depth == 0) Strucs.Union_Largest = 0;
}

void Dir_Endu(const Keyword_Entry*) {
  Parser.Parser_Mode = 0;
  if (Strucs.Union_Depth < 0) {
    Error_Msg("ENDU, Unmached or alone ? ");
    return;
  }
  // Only the outermost ENDU, in pass 1, adds the union's largest member to the structure. Inner
  // ENDUs only lower the depth.
  if (Strucs.Union_Depth == 0 && Strucs.Struc_Current >= 0 && Pass.Pass_Number == 1) {
    Struc_Record& s = Strucs.Strucs[Strucs.Struc_Current];
    const uint64_t size = static_cast<uint64_t>(s.size) + Strucs.Union_Largest;
    if (Struc_Size_Fits(size)) s.size = static_cast<uint32_t>(size);
  }
  Strucs.Union_Depth -= 1;
}

void Dir_Rs(const Keyword_Entry*) { Parser.Parser_Mode = Mode_Rs_Struc_Name; }

void Dir_Enum(const Keyword_Entry*) {
  // An `enum` line starts over at its name.
  Strucs.Enum_Params = 0;
  Parser.Parser_Mode = Mode_Enum_Param;
}

void Dir_Ende(const Keyword_Entry*) {
  // This handler runs only where ENDE is not read as an item; Enum_Item closes an open enumeration
  // itself.
  Error_Msg("ENDE, with no ENUM? ");
  Parser.Parser_Mode = 0;
}

namespace {
// Word tokens in each of these modes go to the handler beside it.
const Mode_Handler Words[] = {
    {Mode_Struc_Name, Struc_Name},     {Mode_Struc_Instance, Struc_Init_Mode}, {Mode_Struc_Init, Struc_Init_Item},
    {Mode_Rs_Struc_Name, Rs_Struc_Name}, {Mode_Rs_Count, Rs_Count},          {Mode_Enum_Param, Enum_Param},
    {Mode_Enum_Item, Enum_Item},
};

// The end of an `enum` line that gave its three parameters: the items follow.
Line_End Enum_Param_Line_End(const char*) {
  // Until all three parameters are read, the line end returns Unfinished and the mode stays the
  // same.
  if (Strucs.Enum_Params < 3) return Line_End::Unfinished;
  Parser.Parser_Mode = Mode_Enum_Item;
  return Line_End::Goes_On;
}

// `{` is a plain word where an instance or its initialiser is read; the
// initialiser and the items of an enumeration go on over many lines.
const Mode_Traits Traits[] = {
    {Mode_Struc_Instance, Scan_Brace_Plain, Line_End::Unfinished},
    {Mode_Struc_Init, Scan_Brace_Plain, Line_End::Goes_On},
    {Mode_Enum_Param, 0, Line_End::Family, Enum_Param_Line_End},
    {Mode_Enum_Item, 0, Line_End::Goes_On},
};
}  // namespace

// Structures handle only words: there are no bracket or string tables here.
extern const Mode_Table Struc_Mode_Table = {"structures", Words,  sizeof(Words) / sizeof(Words[0]), nullptr, 0,
                                            nullptr,      0,      Traits, sizeof(Traits) / sizeof(Traits[0])};
