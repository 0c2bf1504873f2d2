// The loaded keyword and register tables.
#include <set>
#include <string>

#include "lang/keyword_list.h"
#include "support/fixture.h"

using Keyword_Table_Test = Assembler_Fixture;

// Keyword_Count and Register_Count hold the index of the last entry, which is why one is added and
// why the loop runs up to and including the count. The 606 keyword entries carry only 603 distinct
// names, so three names are shared by more than one entry. There are 136 registers.
TEST_F(Keyword_Table_Test, LoadedCounts) {
  EXPECT_EQ(Keywords.Keyword_Count + 1, 606);
  std::set<std::string> names;
  for (int i = 0; i <= Keywords.Keyword_Count; ++i) names.insert(Keywords.Keywords[i].name);
  EXPECT_EQ(names.size(), 603u);
  EXPECT_EQ(Keywords.Register_Count + 1, 136);
}

// Keyword_Find returns 0 on a hit and -1 on a miss, and leaves the matched entry in
// Keyword_Hit_Entry. All three spellings of mov land on the same entry, and each hit adds one to
// its use_count, so the count reads 3 after this test's lookups.
TEST_F(Keyword_Table_Test, LookupIgnoresCaseAndCounts) {
  ASSERT_EQ(Keyword_Find("MOV", 3), 0);
  const Keyword_Entry* upper = Keywords.Keyword_Hit_Entry;
  ASSERT_EQ(Keyword_Find("Mov", 3), 0);
  ASSERT_EQ(Keyword_Find("mov", 3), 0);
  EXPECT_EQ(Keywords.Keyword_Hit_Entry, upper);
  EXPECT_EQ(upper->use_count, 3u);
  ASSERT_EQ(Keyword_Find("do", 2), 0);
  EXPECT_EQ(Keywords.Keyword_Hit_Entry->kind, uint32_t{Kw_Directive});  // the FOR `do`
  EXPECT_EQ(Keyword_Find("nosuch", 6), -1);
  // The kind of varg is compared as the plain number 32, not as a named constant.
  ASSERT_EQ(Keyword_Find("varg", 4), 0);
  EXPECT_EQ(Keywords.Keyword_Hit_Entry->kind, 32u);
}

// Register_Find fills a Register_Hit with the register's size in bits, number and class. The rows
// mix upper case (EAX) with suffixed forms (r15w, rsi2), and each expected value is compared
// exactly as given.
TEST_F(Keyword_Table_Test, Registers) {
  struct Row {
    const char* name;
    uint32_t size, number, reg_class;
  };
  const Row rows[] = {{"spl", 8, 20, 1}, {"rsi2", 64, 14, 1}, {"cr8", 64, 0, 6}, {"EAX", 32, 0, 1},
                      {"r15w", 16, 15, 1}, {"xmm15", 128, 15, 5}, {"st7", 64, 7, 2}, {"gs", 16, 5, 3}};
  for (const Row& r : rows) {
    Register_Hit hit;
    ASSERT_EQ(Register_Find(r.name, Str_Len(r.name), &hit), 0) << r.name;
    EXPECT_EQ(hit.size, r.size) << r.name;
    EXPECT_EQ(hit.number, r.number) << r.name;
    EXPECT_EQ(hit.reg_class, r.reg_class) << r.name;
  }
  // A miss returns -1 even when no Register_Hit is passed to fill.
  EXPECT_EQ(Register_Find("eaxx", 4, nullptr), -1);
}

// Keyword_List_Find searches the given array by name and returns the entry or null. "DWORD" finds
// the entry stored as "dword", so the match ignores case. The payload holds the value that goes
// with the name, such as 0x64 for fs: and 0x2E for !taken:.
TEST_F(Keyword_Table_Test, ModifierList) {
  const Short_Keyword* k = Keyword_List_Find("DWORD", 5, Modifier_List, Modifier_List_Count);
  ASSERT_NE(k, nullptr);
  EXPECT_STREQ(k->name, "dword");
  k = Keyword_List_Find("fs:", 3, Modifier_List, Modifier_List_Count);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->payload, 0x64u);
  k = Keyword_List_Find("!taken:", 7, Modifier_List, Modifier_List_Count);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->payload, 0x2Eu);
  EXPECT_EQ(Modifier_List_Count, 21u);
}

TEST_F(Keyword_Table_Test, FullTableRefusesAndStaysIntact) {
  const uint32_t payload[4] = {0, 0, 0, 0};
  // Repeated "zzz" names are accepted as separate entries, so the table fills until Keyword_Count
  // + 1 equals Keyword_Capacity.
  while (Keywords.Keyword_Count + 1 < static_cast<int32_t>(Keyword_Capacity))
    ASSERT_GE(Keyword_Add(3, "zzz", Kw_Directive, nullptr, payload), 0);
  int32_t count = Keywords.Keyword_Count;
  EXPECT_EQ(Keyword_Add(4, "qqqq", Kw_Directive, nullptr, payload), -1);
  // The refused add writes its error and returns -1. It leaves the count unchanged and adds
  // nothing findable, while earlier entries such as mov stay reachable.
  EXPECT_EQ(err, "\r\n**Error** prog.asm(12) \r\nParser init: Can not add more tokens: qqqq");
  EXPECT_EQ(Keywords.Keyword_Count, count);
  EXPECT_EQ(Keyword_Find("qqqq", 4), -1);
  EXPECT_EQ(Keyword_Find("mov", 3), 0);
}

// Families whose keywords this build does not assemble yet. The list shrinks
// as families land; it is empty when the whole language is built.
TEST_F(Keyword_Table_Test, NotImplementedHandlers) {
  // Every handler id from 1 up to Kh::Count is checked, and id 0 is skipped. The name of each id
  // with no handler is collected.
  std::set<std::string> missing;
  for (uint16_t id = 1; id < static_cast<uint16_t>(Kh::Count); ++id)
    if (!Keyword_Handler_Of(static_cast<Kh>(id))) missing.insert(Kh_Name(static_cast<Kh>(id)));
  // These families must have handlers; a missing one fails the test.
  for (const char* built : {"Equ", "Set_Parser_Mode", "Use16", "Use32", "Use64", "Section", "Class_Code",
                            "Class_Data", "Class_Bss", "Opcode1", "Opcode2", "Opcode3", "Dir_Time"})
    EXPECT_EQ(missing.count(built), 0u) << built;
  std::string list;
  for (const auto& m : missing) list += m + " ";
  // The rest of the list is only recorded and printed, never asserted, so the test passes whatever
  // else is missing.
  RecordProperty("not_implemented", list);
  std::printf("not implemented (%zu): %s\n", missing.size(), list.c_str());
}
