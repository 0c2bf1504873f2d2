/*
 * Checks that the families' mode tables never give one parser mode to two families and keep every
 * mode and scan value in range. It then parses short CR LF sources with Parse_Buffer and reads
 * back the code mode, the bytes written, a label and equates. The table test walks
 * Family_Mode_Tables once. It records the owners of word, bracket and string handlers in separate
 * maps and collects mode descriptions in one shared map.
 */
#include <map>
#include <string>

#include "lang/dispatch.h"
#include "lang/scanner.h"
#include "support/fixture.h"

// No two families may claim one parser mode: the later table would silently
// take the other family's tokens.
TEST(Dispatch, NoModeIsRegisteredTwice) {
  // The maps are separate, so one family may own a mode's words while another owns that mode's
  // brackets.
  std::map<uint32_t, std::string> words, brackets, strings;
  auto claim = [](std::map<uint32_t, std::string>& owners, const Mode_Handler* list, uint32_t n, const char* family,
                  const char* what) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t mode = list[i].mode;
      EXPECT_LT(mode, Parser_Mode_Slots) << family;
      EXPECT_NE(list[i].handler, nullptr) << family << " mode " << mode;
      auto [it, fresh] = owners.emplace(mode, family);
      // A mode listed twice by the same family passes; only a second family claiming it fails.
      EXPECT_TRUE(fresh || it->second == family)
          << what << " mode " << mode << " is claimed by " << it->second << " and " << family;
    }
  };
  std::map<uint32_t, std::string> traits;
  for (uint32_t f = 0; f < Family_Mode_Table_Count; ++f) {
    const Mode_Table* t = Family_Mode_Tables[f];
    claim(words, t->words, t->word_count, t->family, "word");
    claim(brackets, t->brackets, t->bracket_count, t->family, "bracket");
    claim(strings, t->strings, t->string_count, t->family, "string");
    // One description per mode; a line end the family decides has its function.
    for (uint32_t i = 0; i < t->trait_count; ++i) {
      const Mode_Traits& m = t->traits[i];
      EXPECT_LT(m.mode, Parser_Mode_Slots) << t->family;
      // There is no same-family exception here: a second description of a mode fails even within
      // one family.
      EXPECT_TRUE(traits.emplace(m.mode, t->family).second) << "mode " << m.mode << " is described twice";
      // at_line_end must be set exactly when line_end is Line_End::Family, and be null otherwise.
      EXPECT_EQ(m.line_end == Line_End::Family, m.at_line_end != nullptr) << t->family << " mode " << m.mode;
      EXPECT_LT(m.scan, 1u << Mode_Line_End_Shift) << t->family << " mode " << m.mode;
    }
  }
  // Pins the bound that the EXPECT_LT range checks above compare against.
  EXPECT_EQ(Parser_Mode_Slots, 1024u);
}

using Statement_Test = Assembler_Fixture;

TEST_F(Statement_Test, CodeModeKeywordsAndPrefixes) {
  Open_Section();
  const char text[] = ".use64\r\nfs: nop\r\n.use16\r\n";
  Parse_Buffer(text, sizeof text - 1, 0);
  // The last mode directive wins. In the 64-bit part, fs: writes 64 and nop writes 90, two bytes
  // in all.
  EXPECT_EQ(Parser.Code_Mode, uint32_t{Code_16});
  EXPECT_EQ(Sections.Section_Write_Offset, 2u);
  EXPECT_EQ(Sections.Section_Data_Base[0], 0x64);
  EXPECT_EQ(Sections.Section_Data_Base[1], 0x90);
  EXPECT_EQ(err, "");
}

TEST_F(Statement_Test, LabelsTakeTheLocationCounter) {
  Open_Section();
  const char text[] = "nop\r\nhere: nop\r\n";
  Parse_Buffer(text, sizeof text - 1, 0);
  Label_Hit hit;
  ASSERT_GE(Label_Find("here", 4, 0, &hit), 0);
  // nop takes byte 0, so here sits at 1.
  EXPECT_EQ(hit.address, 1u);
  EXPECT_EQ(hit.data_type, 32u);
}

TEST_F(Statement_Test, EquateStatementsKeep64Bits) {
  const char text[] = "big equ 123456789ABCDEF0h\r\nsmall = 5\r\nsmall = small+1\r\n";
  Parse_Buffer(text, sizeof text - 1, 0);
  uint64_t v = 0;
  ASSERT_GE(Equ_Find("big", 3, &v), 0);
  EXPECT_EQ(v, 0x123456789ABCDEF0ull);
  ASSERT_GE(Equ_Find("small", 5, &v), 0);
  // = reassigns and reads the old value on its right: small goes from 5 to 6.
  EXPECT_EQ(v, 6u);
  EXPECT_EQ(err, "");
}

TEST_F(Statement_Test, DollarLineIsTheLineNumber) {
  Diag.File_Name_Stack[0].line = 40;
  const char text[] = "n equ $line\r\n";
  Parse_Buffer(text, sizeof text - 1, 0);
  uint64_t v = 0;
  ASSERT_GE(Equ_Find("n", 1, &v), 0);
  EXPECT_EQ(v, 40u);
}
