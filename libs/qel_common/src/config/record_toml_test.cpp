/*
 * Checks the text forms of Config and Config2 in both directions. The reading tests swap one piece
 * of a good text and compare the result with a record built in code and changed to match, so each
 * row also shows that the other fields survive. The writing tests compare whole texts or read them
 * back. Between them they draw the line between a bad value, which costs its own field, and broken
 * TOML or a proxy setting that is not a table, which costs the whole record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/testing/printers.h"
#include "libs/qel_common/src/config/testing/replaced.h"

namespace qel_common::config {
namespace {

// Used as input only: the writer spreads key_pair over several lines, so this is not the text
// to_toml gives.
const std::string CONFIG_TEXT =
    "enc_id = 'sealed'\n"
    "password = 'pw'\n"
    "salt = 'salt'\n"
    "key_pair = [[1, 2], [3]]\n"
    "key_confirmed = true\n"
    "\n"
    "[keys_confirmed]\n"
    "k = true\n";

// The record CONFIG_TEXT must read as; the two have to be changed together. The id stays empty
// because the text has none.
Config config_as_written() {
  Config config;
  config.enc_id = "sealed";
  config.password = "pw";
  config.salt = "salt";
  config.key_pair = {{1, 2}, {3}};
  config.key_confirmed = true;
  config.keys_confirmed = {{"k", true}};
  return config;
}

// One row of the table: `from` is a piece of the good text, `to` goes in its place, and `expect`
// makes the matching change to the expected record. An `expect` that does nothing means the swap
// must have no effect.
struct ConfigCase {
  const char* what;
  std::string from;
  std::string to;
  std::function<void(Config&)> expect;
};

TEST(ConfigToml, OneBadValue_GivesThatFieldItsDefaultOnly) {
  // A key pair is read whole or not at all. One element that isn't a number from 0 to 255, or a
  // count of halves other than two, empties both halves, so a good half is never paired with a
  // missing one. Maps follow the same rule: one flag of the wrong type empties them all.
  const ConfigCase cases[] = {
      {"text field of another type", "enc_id = 'sealed'", "enc_id = 5",
       [](Config& c) { c.enc_id = ""; }},
      {"id is read like any text", "enc_id = 'sealed'", "id = '42'\nenc_id = 'sealed'",
       [](Config& c) { c.id = "42"; }},
      {"key pair of three arrays", "key_pair = [[1, 2], [3]]", "key_pair = [[1], [2], [3]]",
       [](Config& c) { c.key_pair = {}; }},
      {"key pair with a 256", "key_pair = [[1, 2], [3]]", "key_pair = [[1, 256], [3]]",
       [](Config& c) { c.key_pair = {}; }},
      {"key pair with a negative byte", "key_pair = [[1, 2], [3]]", "key_pair = [[-1], [3]]",
       [](Config& c) { c.key_pair = {}; }},
      {"key pair with a string", "key_pair = [[1, 2], [3]]", "key_pair = [['1'], [3]]",
       [](Config& c) { c.key_pair = {}; }},
      {"key pair of one array", "key_pair = [[1, 2], [3]]", "key_pair = [[1, 2]]",
       [](Config& c) { c.key_pair = {}; }},
      {"key pair of empty halves", "key_pair = [[1, 2], [3]]", "key_pair = [[], []]",
       [](Config& c) { c.key_pair = {}; }},
      {"boolean of another type", "key_confirmed = true", "key_confirmed = 1",
       [](Config& c) { c.key_confirmed = false; }},
      {"one flag not a boolean", "k = true", "k = true\nj = 'yes'",
       [](Config& c) { c.keys_confirmed = {}; }},
      {"flags as an inline table", "\n[keys_confirmed]\nk = true\n",
       "keys_confirmed = { a = false, \"b.c\" = true }\n",
       [](Config& c) {
         // The quoted "b.c" is a single key with a dot in it, not a table b holding c.
         c.keys_confirmed = {{"a", false}, {"b.c", true}};
       }},
      {"unknown keys and tables are skipped", "salt = 'salt'",
       "salt = 'salt'\nunknown = [1, 'mixed']\nother.nested = { deep = 1 }", [](Config&) {}},
      {"missing field", "password = 'pw'\n", "", [](Config& c) { c.password = ""; }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    auto read = Config::from_toml(testing::replaced(CONFIG_TEXT, row.from, row.to));
    // A failed assertion leaves the whole test, so the value is never read from a failed result;
    // later rows then don't run.
    ASSERT_TRUE(read.has_value()) << read.error().message();
    // Built anew for each row, so that one row's change can't reach the next.
    Config expected = config_as_written();
    row.expect(expected);
    EXPECT_EQ(*read, expected);
  }
}

// Serves as input and also as the exact text the writer must give for config2_as_written(), so its
// order, quotes and blank lines matter.
const std::string CONFIG2_TEXT =
    "rendezvous_server = 'rs'\n"
    "nat_type = 1\n"
    "serial = 2\n"
    "unlock_pin = 'pin'\n"
    "trusted_devices = 'td'\n"
    "\n"
    "[socks]\n"
    "proxy = 'p'\n"
    "username = 'u'\n"
    "password = 'pw'\n"
    "\n"
    "[options]\n"
    "a = 'b'\n";

Config2 config2_as_written() {
  Config2 config;
  config.rendezvous_server = "rs";
  config.nat_type = 1;
  config.serial = 2;
  config.unlock_pin = "pin";
  config.trusted_devices = "td";
  config.socks = Socks5Server{"p", "u", "pw"};
  config.options = {{"a", "b"}};
  return config;
}

struct Config2Case {
  const char* what;
  std::string from;
  std::string to;
  std::function<void(Config2&)> expect;
};

TEST(Config2Toml, OneBadValue_GivesThatFieldItsDefaultOnly) {
  // An integer must fit 32 bits: 2147483648 is one too many and gives 0, neither wrapped nor
  // capped, while -2147483648 is the lowest that fits and is kept. Nothing is converted, so '2',
  // 2.0 and true also give 0.
  const Config2Case cases[] = {
      {"digits in a string", "nat_type = 1", "nat_type = '2'", [](Config2& c) { c.nat_type = 0; }},
      {"beyond 32 bits", "nat_type = 1", "nat_type = 2147483648",
       [](Config2& c) { c.nat_type = 0; }},
      {"lowest 32-bit value", "serial = 2", "serial = -2147483648",
       [](Config2& c) { c.serial = INT32_MIN; }},
      {"a float", "serial = 2", "serial = 2.0", [](Config2& c) { c.serial = 0; }},
      {"a boolean", "serial = 2", "serial = true", [](Config2& c) { c.serial = 0; }},
      {"one option not a string", "a = 'b'", "a = 'b'\nn = 1", [](Config2& c) { c.options = {}; }},
      {"options as an inline table, no socks",
       "\n[socks]\nproxy = 'p'\nusername = 'u'\npassword = 'pw'\n\n[options]\na = 'b'\n",
       "options = { x = 'y' }\n",
       [](Config2& c) {
         // The swapped piece covers both tables, so the proxy setting goes too. With no header
         // left before it, the inline table belongs to the document itself.
         c.socks.reset();
         c.options = {{"x", "y"}};
       }},
      {"empty socks table", "proxy = 'p'\nusername = 'u'\npassword = 'pw'\n", "",
       [](Config2& c) { c.socks = Socks5Server{}; }},
      {"socks field of another type", "proxy = 'p'", "proxy = 5",
       [](Config2& c) { c.socks->proxy = ""; }},
      {"unknown socks key skipped", "proxy = 'p'", "proxy = 'p'\nport = 1080", [](Config2&) {}},
      {"socks as an inline table", "\n[socks]\nproxy = 'p'\nusername = 'u'\npassword = 'pw'\n",
       "socks = { proxy = 'q' }\n",
       [](Config2& c) {
         // The keys missing from the inline table give empty fields, but the setting is present.
         c.socks = Socks5Server{"q", "", ""};
       }},
      {"no socks", "\n[socks]\nproxy = 'p'\nusername = 'u'\npassword = 'pw'\n", "",
       [](Config2& c) { c.socks.reset(); }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    auto read = Config2::from_toml(testing::replaced(CONFIG2_TEXT, row.from, row.to));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    Config2 expected = config2_as_written();
    row.expect(expected);
    EXPECT_EQ(*read, expected);
  }
}

TEST(Config2Toml, WholeRecordFailures_AreRefused) {
  // Starts at the blank line before the header, so the `socks = ...` that replaces it lands among
  // the plain entries at the top of the document, where the reader looks for it.
  const std::string socks_table = "\n[socks]\nproxy = 'p'\nusername = 'u'\npassword = 'pw'\n";
  // The last three rows fail in the parser, before any field is read. 9223372036854775808 is one
  // beyond the 64-bit range, so it refuses the record, whereas a number that is merely beyond 32
  // bits costs its field alone.
  const std::pair<const char*, std::string> cases[] = {
      {"socks a number", testing::replaced(CONFIG2_TEXT, socks_table, "socks = 5\n")},
      {"socks a string", testing::replaced(CONFIG2_TEXT, socks_table, "socks = 'x'\n")},
      {"socks a boolean", testing::replaced(CONFIG2_TEXT, socks_table, "socks = true\n")},
      {"socks an array", testing::replaced(CONFIG2_TEXT, socks_table, "socks = [1]\n")},
      {"socks a date", testing::replaced(CONFIG2_TEXT, socks_table, "socks = 1979-05-27\n")},
      {"field given twice",
       testing::replaced(CONFIG2_TEXT, "serial = 2", "serial = 2\nserial = 3")},
      {"integer beyond 64 bits",
       testing::replaced(CONFIG2_TEXT, "serial = 2", "serial = 9223372036854775808")},
      {"not TOML", "nat_type = \n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(Config2::from_toml(text).has_value());
  }
}

TEST(RecordToml, EmptyOrUnknownOnlyText_GivesDefaults) {
  // Finding no known key is not an error, so an empty file reads as a default record.
  for (const char* text : {"", "unknown = 1\n[other]\nx = 2\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Config::from_toml(text).value(), Config{});
    EXPECT_EQ(Config2::from_toml(text).value(), Config2{});
  }
}

TEST(ConfigToml, Written_KeepsDeclaredOrderAndLayout) {
  // The layout is part of what is checked: the half with two numbers goes over several lines, the
  // half with one stays on its line, and the table comes last after a blank line.
  Config config = config_as_written();
  config.key_pair = {{1, 2}, {3}};
  EXPECT_EQ(config.to_toml().value(),
            "enc_id = 'sealed'\n"
            "password = 'pw'\n"
            "salt = 'salt'\n"
            "key_pair = [\n"
            "    [\n"
            "        1,\n"
            "        2,\n"
            "    ],\n"
            "    [3],\n"
            "]\n"
            "key_confirmed = true\n"
            "\n"
            "[keys_confirmed]\n"
            "k = true\n");
  // Only the id is set here. It gets a line because it isn't empty, while the other fields are
  // written with their empty values and the map as a bare header.
  Config with_id;
  with_id.id = "7";
  EXPECT_EQ(with_id.to_toml().value(),
            "id = '7'\n"
            "enc_id = ''\n"
            "password = ''\n"
            "salt = ''\n"
            "key_pair = [\n"
            "    [],\n"
            "    [],\n"
            "]\n"
            "key_confirmed = false\n"
            "\n"
            "[keys_confirmed]\n");
}

TEST(Config2Toml, Written_KeepsDeclaredOrderAndLeavesAbsentSocksOut) {
  EXPECT_EQ(config2_as_written().to_toml().value(), CONFIG2_TEXT);
  // Without a proxy setting there is no [socks] header, yet the empty options still get theirs.
  Config2 plain;
  plain.nat_type = -1;
  EXPECT_EQ(plain.to_toml().value(),
            "rendezvous_server = ''\n"
            "nat_type = -1\n"
            "serial = 0\n"
            "unlock_pin = ''\n"
            "trusted_devices = ''\n"
            "\n"
            "[options]\n");
}

// Texts that would add a table, change another field or break the file if written bare.
const std::string HOSTILE_TEXTS[] = {
    "a.b",
    "a=b",
    "[socks]",
    "]",
    "x\ny",
    "'",
    "\"",
    "\\",
    "\x01",
    "\x7f",
    "\t",
    "\r\n",
    "é✓",
    "",
    "'''",
    "\"\"\"",
    "\n[socks]\nproxy = 'evil'",
    "' \n[socks]\n#",
    "\\u0041",
    std::string("nul\0inside", 10),
};

TEST(RecordToml, HostileKeysAndValues_ReadBackEqual) {
  // The last text is given with its length, 10, because a string made from the bare literal would
  // end at the zero character.
  for (const std::string& text : HOSTILE_TEXTS) {
    SCOPED_TRACE(text);
    Config2 config2;
    config2.rendezvous_server = text;
    config2.unlock_pin = text;
    // The text is tried as a key and as a value at once, and the second entry shows that its
    // neighbour isn't harmed.
    config2.options = {{text, text}, {"other", "kept"}};
    auto read2 = Config2::from_toml(config2.to_toml().value());
    ASSERT_TRUE(read2.has_value()) << read2.error().message();
    EXPECT_EQ(*read2, config2);
    // Some of the texts spell out a [socks] header; written without proper quoting they would make
    // a setting appear here.
    EXPECT_FALSE(read2->socks.has_value());

    Config config;
    // For the empty text the id line is left out, and the missing key reads back as the same empty
    // id.
    config.id = text;
    config.password = text;
    config.keys_confirmed = {{text, true}};
    auto read = Config::from_toml(config.to_toml().value());
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, config);
  }
}

TEST(RecordToml, TextNotUtf8_CannotBeWritten) {
  Config2 config;
  // The byte 0xff occurs in no UTF-8 text. A single such option value makes the whole record
  // unwritable instead of being dropped or replaced.
  config.options = {{"k", "\xff"}};
  EXPECT_FALSE(config.to_toml().has_value());
}

TEST(RecordEquality, MapsAndSocks_CompareExactly) {
  Config2 a, b;
  a.options = {{"x", "1"}, {"y", "2"}};
  // The same pairs in another order: the order in which options were given doesn't count.
  b.options = {{"y", "2"}, {"x", "1"}};
  EXPECT_EQ(a, b);
  // A setting with empty fields differs from no setting, just as an empty [socks] table and a
  // missing one read differently.
  b.socks = Socks5Server{};
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace qel_common::config
