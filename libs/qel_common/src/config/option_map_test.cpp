/*
 * Checks the table against std::map as a model: the same changes go to both, and contents,
 * reported changes and lookups are compared after each step. Key order is checked apart from
 * contents, because copying into a std::map would sort the entries anyway. Further tests cover
 * what the model cannot show: arguments that view the table's own buffer, independence of copies,
 * and equality whatever the buffer went through. The builder is held to the same model, with the
 * last value of a repeated key winning.
 */
#include "libs/qel_common/src/config/option_map.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/qel_common/src/config/testing/printers.h"

namespace qel_common::config {
namespace {

using TextMap = std::map<std::string, std::string>;

// Copies the texts, so the result outlives later changes to the table. emplace keeps the first of
// two equal keys and the map sorts them, so a repeated or misplaced key does not show here; the
// size and keys_in_order checks catch those.
TextMap as_text_map(const OptionMap& table) {
  TextMap out;
  for (auto [key, value] : table) out.emplace(key, value);
  return out;
}

std::vector<std::string> keys_in_order(const OptionMap& table) {
  std::vector<std::string> keys;
  for (auto [key, value] : table) keys.emplace_back(key);
  return keys;
}

// One change: a set when `value` is given, else an erase.
struct Step {
  std::string key;
  // An empty text is still a set, to an empty value; only nullopt erases.
  std::optional<std::string> value;
};

std::vector<Step> many_replacements() {
  // Values that grow, shrink and move while keys come and go, so the shared texts are
  // outgrown and rewritten many times over.
  std::vector<Step> steps;
  // 13 and 5 share no factor, so each key meets both sets and erases. For "k4", step 4 erases it
  // while absent, step 17 sets 89 times 'r', and step 30 sets 30 times 'e', which fits in the old
  // place and leaves 59 bytes unused.
  for (int i = 0; i < 600; ++i) {
    std::string key = "k" + std::to_string(i % 13);
    if (i % 5 == 4) {
      steps.push_back({key, std::nullopt});
    } else {
      steps.push_back(
          {key, std::string(static_cast<size_t>((i * 37) % 90), static_cast<char>('a' + i % 26))});
    }
  }
  return steps;
}

TEST(OptionMap, Changes_BehaveAsTheOrderedMapTheyReplace) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Bytes compare as unsigned, so "\xc3\xa9" comes after "z", and a prefix comes before its
  // extensions: "a", then "a" with a NUL, then "ab". The NUL key needs its explicit length, or the
  // literal would end at the first NUL.
  const Case cases[] = {
      {"descending keys", {{"c", "3"}, {"b", "2"}, {"a", "1"}}},
      {"same value again changes nothing", {{"a", "1"}, {"a", "1"}}},
      {"shorter, then longer value",
       {{"a", "long value"}, {"b", "x"}, {"a", "s"}, {"a", "longer"}}},
      {"erase present, absent, last",
       {{"a", "1"}, {"b", "2"}, {"a", std::nullopt}, {"z", std::nullopt}, {"b", std::nullopt}}},
      {"empty key and empty value", {{"", "empty key"}, {"k", ""}, {"", ""}, {"", std::nullopt}}},
      {"byte order: prefixes, NUL, bytes above 0x7F",
       {{"ab", "1"}, {"a", "2"}, {std::string("a\0", 2), "3"}, {"\xc3\xa9", "4"}, {"z", "5"}}},
      {"long keys: differing in a whole word, in the last bytes, or one the other's prefix",
       {{"option-name-10", "1"},
        {"option-name-9", "2"},
        {"option-name-1", "3"},
        {"option-name-100", "4"},
        {"option-name-\xff", "5"},
        {"option-nam", "6"},
        {"option-name-1\x80", "7"},
        {"abcdefghabcdefgh", "8"},
        {"abcdefgh", "9"},
        {"abcdefghabcdefgg", "10"},
        {"abcdefgi", "11"},
        {"abcdefhh", "12"},
        {"abcdefghXXXXXXXXzzzzzzzz", "13"},
        {"abcdefghYYYYYYYYzzzzzzzz", "14"}}},
      {"many replacements", many_replacements()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptionMap table;
    TextMap expected;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.key);
      bool changed;
      bool expected_change;
      if (step.value) {
        changed = table.set(step.key, *step.value);
        // try_emplace leaves an existing value alone, so the old one can still be compared on the
        // next line before it is overwritten.
        auto [slot, inserted] = expected.try_emplace(step.key, *step.value);
        expected_change = inserted || slot->second != *step.value;
        slot->second = *step.value;
      } else {
        changed = table.erase(step.key);
        expected_change = expected.erase(step.key) > 0;
      }
      EXPECT_EQ(changed, expected_change);
      // Stops the test at the first difference, since later steps would start from tables that no
      // longer agree.
      ASSERT_EQ(as_text_map(table), expected);
      EXPECT_EQ(table.size(), expected.size());
      EXPECT_EQ(table.empty(), expected.empty());
      EXPECT_EQ(table.find(step.key), expected.count(step.key)
                                          ? std::optional<std::string_view>(expected.at(step.key))
                                          : std::nullopt);
    }
    std::vector<std::string> expected_keys;
    for (const auto& entry : expected) expected_keys.push_back(entry.first);
    EXPECT_EQ(keys_in_order(table), expected_keys);
  }
}

TEST(OptionMap, Find_MissingKeys_GiveNothing) {
  const OptionMap table = {{"b", "2"}, {"d", ""}};
  // The missing keys fall before, between and after the entries. "bb" and "d" with a NUL sort
  // right behind a present key that is their prefix, so a lookup that compared only the shared
  // bytes would find them.
  for (std::string_view key :
       {std::string_view(""), std::string_view("a"), std::string_view("c"), std::string_view("e"),
        std::string_view("bb"), std::string_view("d\0", 2)}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(table.find(key));
  }
  EXPECT_FALSE(OptionMap().find(""));
  EXPECT_EQ(table.find("d"), std::string_view());  // present with an empty value
}

TEST(OptionMap, Set_WithViewsOfItsOwnTexts_CopiesThemFirst) {
  // The texts start at 41 bytes, "a" and its 40 characters, and the first set below appends 140
  // more.
  const std::string value(40, 'v');
  const std::string long_key(100, 'k');
  OptionMap table = {{"a", value}};
  // The key alone outgrows the texts, which the value still points into.
  table.set(long_key, *table.find("a"));
  table.set("b", *table.find(long_key));
  table.set("a", table.find("b")->substr(0, 3));  // shorter: overwritten in place
  EXPECT_EQ(as_text_map(table), (TextMap{{"a", "vvv"}, {"b", value}, {long_key, value}}));
}

TEST(OptionMap, Copies_StayIndependent) {
  OptionMap original = {{"a", "1"}, {"b", "2"}};
  // Slots hold offsets, not pointers, so a memberwise copy refers to its own buffer.
  OptionMap copy = original;
  OptionMap assigned;
  assigned = original;
  original.set("a", "changed");
  original.erase("b");
  original.set("c", "3");
  for (const OptionMap* table : {&copy, &assigned}) {
    EXPECT_EQ(as_text_map(*table), (TextMap{{"a", "1"}, {"b", "2"}}));
  }
  copy.set("b", "two");
  EXPECT_EQ(as_text_map(original), (TextMap{{"a", "changed"}, {"c", "3"}}));
  EXPECT_EQ(as_text_map(assigned), (TextMap{{"a", "1"}, {"b", "2"}}));
}

TEST(OptionMap, Equality_ComparesEntriesNotHowTheyWereMade) {
  // Both changes push the unused share past half and rewrite the texts: 17 of 26 bytes after the
  // shorter value, then 5 of 9 after the erase.
  OptionMap rewritten = {{"a", "a long value first"}, {"b", "2"}, {"gone", "x"}};
  rewritten.set("a", "1");
  rewritten.erase("gone");
  const OptionMap plain = {{"a", "1"}, {"b", "2"}};
  struct Case {
    const char* name;
    OptionMap other;
    bool equal;
  };
  // With the key and value split elsewhere, both tables hold the same bytes "a1b2", so comparing
  // buffers alone would call them equal.
  const Case cases[] = {
      {"same entries, other history", rewritten, true},
      {"from a std::map", OptionMap(TextMap{{"a", "1"}, {"b", "2"}}), true},
      {"other value", {{"a", "1"}, {"b", "3"}}, false},
      {"other key", {{"a", "1"}, {"c", "2"}}, false},
      {"key and value split elsewhere", {{"a", "1"}, {"b2", ""}}, false},
      {"one entry more", {{"a", "1"}, {"b", "2"}, {"c", ""}}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both operand orders are tried, as the entry walk is bounded by the left table's length.
    EXPECT_EQ(plain == c.other, c.equal);
    EXPECT_EQ(c.other == plain, c.equal);
  }
}

TEST(OptionMapBuilder, EntriesInAnyOrder_AreSortedAndTheLastOfAKeyWins) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    Entries arriving;
  };
  const Case cases[] = {
      {"none", {}},
      {"ascending", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
      {"descending", {{"c", "3"}, {"b", "2"}, {"a", "1"}}},
      {"repeat in a row", {{"a", "1"}, {"a", "2"}, {"b", "3"}}},
      {"repeat far apart", {{"b", "1"}, {"a", "2"}, {"c", "3"}, {"b", "4"}, {"a", "5"}}},
      {"one key only", {{"k", "1"}, {"k", ""}, {"k", "3"}}},
      {"empty key", {{"z", "1"}, {"", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptionMap::Builder builder;
    TextMap expected;
    for (const auto& [key, value] : c.arriving) {
      builder.add(key, value);
      // Assignment overwrites, so the model keeps the last value of a repeated key, where emplace
      // would keep the first.
      expected[key] = value;
    }
    // finish can be called only on an rvalue, as it moves the table out of the builder.
    OptionMap table = std::move(builder).finish();
    EXPECT_EQ(as_text_map(table), expected);
    EXPECT_EQ(table, OptionMap(expected));
    // The result is a whole table: it takes further changes.
    table.set("b", "new");
    // Depending on the case, "b" is replaced or newly inserted, so both paths of set run on a
    // built table.
    expected["b"] = "new";
    EXPECT_EQ(as_text_map(table), expected);
  }
}

}  // namespace
}  // namespace qel_common::config
