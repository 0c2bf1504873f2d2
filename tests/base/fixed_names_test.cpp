// The compiler-built name tables: every keyword, register and modifier is
// found as its list's last record of that name, in any case, and nothing
// else is found, not even a name one character longer or shorter.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "lang/keywords.h"

namespace {

// One name table under test: its label for messages, its size, the name at an index, a search that
// returns the index or -1, and how its case folds.
struct Name_List {
  const char* what;
  uint32_t count;
  const char* (*name)(uint32_t);
  int32_t (*find)(const std::string&);
  bool or20;  // keywords and registers fold with OR 20h, modifiers A-Z only
};

// The keyword search goes through Keyword_Names.Find, which is given the same by-index name
// accessor. The modifier search returns a record pointer instead of an index.
const Name_List Lists[] = {
    {"keyword", Builtin_Keyword_Count, [](uint32_t i) { return Builtin_Keywords[i].name; },
     [](const std::string& s) {
       return Keyword_Names.Find(s.data(), static_cast<uint32_t>(s.size()),
                                 [](uint32_t i) { return Builtin_Keywords[i].name; });
     },
     true},
    {"register", Builtin_Register_Count, [](uint32_t i) { return Builtin_Registers[i].name; },
     [](const std::string& s) { return Builtin_Register_Index(s.data(), static_cast<uint32_t>(s.size())); }, true},
    {"modifier", Modifier_List_Count, [](uint32_t i) { return Modifier_List[i].name; },
     [](const std::string& s) {
       const Short_Keyword* k = Modifier_Find(s.data(), static_cast<uint32_t>(s.size()));
       // The pointer difference from Modifier_List turns the found record into its index. A null
       // result becomes -1, matching the other two lists.
       return k ? static_cast<int32_t>(k - Modifier_List) : -1;
     },
     false},
};

// Mirrors each list's folding so expectations agree with the search. With OR 20h, "EAX" gives
// "eax", but '[' (5Bh) also gives '{' (7Bh); tolower changes only letters.
std::string Fold(const std::string& s, bool or20) {
  std::string f;
  for (unsigned char c : s) f += static_cast<char>(or20 ? (c | 0x20) : std::tolower(c));
  return f;
}

}  // namespace

TEST(Fixed_Names, EveryNameFoundInEveryCase) {
  for (const Name_List& l : Lists) {
    std::map<std::string, int32_t> last;
    // Later indices overwrite earlier ones, so for names that fold alike the map holds the last
    // one, which is the index each search must return.
    for (uint32_t i = 0; i < l.count; ++i) last[Fold(l.name(i), l.or20)] = static_cast<int32_t>(i);
    for (uint32_t i = 0; i < l.count; ++i) {
      const std::string lower = l.name(i);
      std::string upper = lower, mixed = lower;
      for (size_t k = 0; k < lower.size(); ++k) {
        upper[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(lower[k])));
        // Odd positions become upper case, so "mov" is also tried as "mOv".
        if (k % 2) mixed[k] = upper[k];
      }
      const int32_t want = last[Fold(lower, l.or20)];
      for (const std::string& v : {lower, upper, mixed}) EXPECT_EQ(l.find(v), want) << l.what << " " << v;
    }
  }
}

// Variants one character longer or shorter must not be found, unless a variant is itself a listed
// name after folding, in which case absent skips it.
TEST(Fixed_Names, NothingElseFound) {
  for (const Name_List& l : Lists) {
    std::map<std::string, int32_t> names;
    for (uint32_t i = 0; i < l.count; ++i) names[Fold(l.name(i), l.or20)] = static_cast<int32_t>(i);
    auto absent = [&](const std::string& s) {
      if (names.count(Fold(s, l.or20))) return;
      EXPECT_EQ(l.find(s), -1) << l.what << " " << s;
    };
    for (uint32_t i = 0; i < l.count; ++i) {
      const std::string s = l.name(i);
      absent(s + "x");
      absent(s + "0");
      absent("x" + s);
      // For a one-character name this also tries the empty string.
      absent(s.substr(0, s.size() - 1));
      absent(s.substr(1));
    }
    // Fixed strings outside any list: empty, digits, expressions, brackets, a control byte and a
    // near-miss of a mnemonic.
    for (const char* s : {"", "L0", "123", "q17", "loop_end", "a+b", "eax+4", "[eax]", "\x1A", "movsd0"}) absent(s);
  }
}
