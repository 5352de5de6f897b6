// Reading the record files' TOML text field by field. A missing key or a value of the wrong
// type gives the field's default and leaves the other fields alone; only a text that is not
// TOML (which includes a key given twice) fails as a whole.
#pragma once

#include <toml++/toml.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/error.h"

namespace qel_common::config {

// The document's top-level table. One leading U+FEFF is skipped by the parser itself.
[[nodiscard]] Result<toml::table> parse_toml(std::string_view text);

// Each gives the default ("", 0, false, empty) when `key` is absent or of another kind.
std::string read_text(const toml::table& table, std::string_view key);
// An integer within the signed 32-bit range.
int32_t read_i32(const toml::table& table, std::string_view key);
bool read_bool(const toml::table& table, std::string_view key);
// Exactly two arrays of integers 0-255; anything else empties both.
KeyPair read_key_pair(const toml::table& table, std::string_view key);
// A table whose values are all booleans; one other value empties the map.
std::map<std::string, bool> read_bool_map(const toml::table& table, std::string_view key);
// A table whose values are all strings; one other value empties the map.
std::map<std::string, std::string> read_text_map(const toml::table& table, std::string_view key);
// An array of exactly four integers within the signed 32-bit range.
std::array<int32_t, 4> read_four_i32(const toml::table& table, std::string_view key);
// An array of strings only; one other element empties the list.
std::vector<std::string> read_text_list(const toml::table& table, std::string_view key);

}  // namespace qel_common::config
