// Structures, members and enumerations: their tables, lookups and reset points.
#include "model/struc.h"

#include "base/diag.h"
#include "base/shortcuts.h"
#include "base/text.h"

Struc_State Strucs;
bool Struc_Skip = false;

namespace {

constexpr uint32_t Struc_Grow_Step = 2048;
constexpr uint32_t Member_Grow_Step = 3072;
constexpr uint32_t Enum_Grow_Step = 1024;

constexpr uint32_t Member_Row_Max = 64;

// A member found in its structure's row: its entry and its tag, fetched ahead.
void Member_Tape_Prefetch(const void*, uint32_t index, uint32_t) {
  if (static_cast<int64_t>(index) > Strucs.Members.count || index >= Strucs.Member_Tags.size()) return;
  __builtin_prefetch(&Strucs.Members.entries[index]);
  __builtin_prefetch(&Strucs.Member_Tags[index]);
}

}  // namespace

// STRUCTURE + member (the member text starts with its dot). False when the
// full name does not fit a name field.
bool Full_Name(int32_t structure, const char* member, uint32_t length, char* out, uint32_t* out_length) {
  const char* name = Strucs.Strucs.Name(structure);
  const uint32_t n = Strucs.Strucs.Name_Length(structure);
  if (n >= Struc_Name_Size || length >= Struc_Name_Size - n) return false;
  for (uint32_t i = 0; i < n; ++i) out[i] = name[i];
  for (uint32_t i = 0; i < length; ++i) out[n + i] = member[i];
  *out_length = n + length;
  out[*out_length] = 0;
  return true;
}

// A member's dotted part (".m") in 32 bits: its length and a hash.
uint32_t Member_Tag(const char* dotted, uint32_t length) {
  return (Fnv1a32(dotted, length) & 0x00FFFFFFu) | ((length < 255 ? length : 255) << 24);
}

int32_t Member_Find_In(int32_t structure, const char* member, uint32_t length) {
  const Struc_Record& s = Strucs.Strucs[structure];
  if (Shortcuts_On() && !Strucs.Dotted_Names && s.members_in_row && s.member_count <= Member_Row_Max) {
    // Full names are unique and, with no dotted name anywhere, "S.m" can
    // only be a member of S. S's members were made one after another: their
    // tags stand in a row, and only a member whose tag matches is compared
    // (its name is S's name and its dotted part; a text too long for a name
    // matches none).
    const uint32_t tag = Member_Tag(member, length);
    const uint32_t stem = Strucs.Strucs.Name_Length(structure);
    for (uint32_t k = 0; k < s.member_count; ++k) {
      if (Strucs.Member_Tags[static_cast<size_t>(s.first_member) + k] != tag) continue;
      const int32_t mi = s.first_member + static_cast<int32_t>(k);
      if (Strucs.Members.Name_Length(mi) == stem + length &&
          Str_Equal(Strucs.Members.Name(mi) + stem, length, member, length)) {
        Tape_Found(Tape_Strucs, structure, 0);  // found by index: no chain is read
        Tape_Found(Tape_Members, mi, 0);
        return mi;
      }
    }
    return -1;
  }
  char full[Struc_Name_Size];
  uint32_t n = 0;
  if (!Full_Name(structure, member, length, full, &n)) return -1;
  return Strucs.Members.Find(full, n);
}

int Struc_Tables_Create() {
  Strucs.Members_Of.clear();
  Strucs.Member_Tags.clear();
  Strucs.Dotted_Names = false;
  if (Strucs.Strucs.Create(Struc_Grow_Step, Struc_Grow_Step, Tape_Strucs) != 0 ||
      Strucs.Members.Create(Member_Grow_Step, Member_Grow_Step, Tape_Members) != 0 ||
      Strucs.Enums.Create(Enum_Grow_Step, Enum_Grow_Step) != 0) {
    Struc_Tables_Free();
    return -1;
  }
  Tape_Register(Tape_Members, {&Strucs.Members, Member_Tape_Prefetch, &Symbol_Table<Member_Record>::Tape_Bytes,
                             &Symbol_Table<Member_Record>::Tape_Prefetch_Entry});
  Strucs.Struc_Current = -1;
  Strucs.Enum_Current = -1;
  return 0;
}

void Struc_Tables_Free() {
  Strucs.Strucs.Free();
  Strucs.Members.Free();
  Strucs.Enums.Free();
  Strucs.Members_Of.clear();
  Strucs.Members_Of.shrink_to_fit();
  Strucs.Member_Tags.clear();
  Strucs.Member_Tags.shrink_to_fit();
  Strucs.Struc_Current = -1;
  Struc_Skip = false;
}

bool Struc_Member_Of(int32_t structure, const char* member, uint32_t length, uint32_t* offset, uint32_t* data_type) {
  if (structure < 0 || structure > Strucs.Strucs.count) return false;
  uint32_t total = 0;
  uint32_t pos = 0;
  while (pos < length && member[pos] == '.') {
    uint32_t end = pos + 1;
    while (end < length && member[end] != '.') ++end;
    const int32_t mi = Member_Find_In(structure, member + pos, end - pos);
    if (mi < 0) return false;
    Member_Record& m = Strucs.Members[mi];
    m.use_count += 1;
    total += m.offset;
    if (end >= length) {
      *offset = total;
      *data_type = m.nested >= 0 ? 0 : m.type;  // a nested structure has no scalar size either
      return true;
    }
    if (m.nested < 0) return false;
    structure = m.nested;
    pos = end;
  }
  return false;
}

uint32_t Struc_Member_Bytes(int32_t structure, const char* member, uint32_t length) {
  if (structure < 0 || structure > Strucs.Strucs.count) return 0;
  uint32_t pos = 0;
  while (pos < length && member[pos] == '.') {
    uint32_t end = pos + 1;
    while (end < length && member[end] != '.') ++end;
    const int32_t mi = Member_Find_In(structure, member + pos, end - pos);
    if (mi < 0) return 0;
    const Member_Record& m = Strucs.Members[mi];
    if (end >= length) {
      // A nested instance or `rs` holds whole structures; a reserve, count items.
      const uint64_t unit = m.nested >= 0 ? Strucs.Strucs[m.nested].size : m.type / 8;
      const uint64_t bytes = unit * m.count;
      return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
    }
    if (m.nested < 0) return 0;
    structure = m.nested;
    pos = end;
  }
  return 0;
}

bool Struc_Size_Of_Name(const char* name, uint32_t length, uint32_t* size) {
  const int32_t i = Strucs.Strucs.Find(name, length);
  if (i < 0) return false;
  Strucs.Strucs[i].use_count += 1;
  *size = Strucs.Strucs[i].size;
  return true;
}

bool Struc_Member_Of_Name(const char* name, uint32_t length, uint32_t* offset, uint32_t* data_type) {
  if (Strucs.Strucs.count < 0) return false;
  uint32_t dot = 1;
  while (dot < length && name[dot] != '.') ++dot;
  if (dot >= length) return false;
  const int32_t s = Strucs.Strucs.Find(name, dot);
  if (s < 0) return false;
  return Struc_Member_Of(s, name + dot, length - dot, offset, data_type);
}

bool Struc_Is_Open() { return Strucs.Struc_Current >= 0 || Struc_Skip; }

bool Struc_Start_Instance(const char* name, uint32_t length) {
  const int32_t i = Strucs.Strucs.Find(name, length);
  if (i < 0) return false;
  Strucs.Strucs[i].use_count += 1;
  Strucs.Init.structure = i;
  Strucs.Init.size = Strucs.Strucs[i].size;
  return true;
}

void Struc_File_Start() {
  Strucs.Struc_Current = -1;
  Struc_Skip = false;
  Strucs.Union_Depth = -1;
  Strucs.Union_Largest = 0;
  Strucs.Init_Depth = 0;
  Strucs.Enum_Current = -1;
}
