/*
 * Turns TOML text into a table and reads typed fields from it without failing on a bad one. Small
 * converters return nothing for an absent node, a wrong type or a number out of range; array_of
 * and map_of apply them to each element and give up on the first failure. The public readers look
 * up a key, run the matching converter and replace a missing result with the field's default.
 */
#include "libs/qel_common/src/config/toml_reader.h"

#include <limits>
#include <optional>

namespace qel_common::config {
namespace {

std::optional<int64_t> integer_in(const toml::node* node, int64_t low, int64_t high) {
  // table.get gives null for an absent key, so the converters take null as no value and callers
  // can pass its result straight in. A float such as 1.0 is not an integer here.
  if (node == nullptr || !node->is_integer()) return std::nullopt;
  int64_t value = node->as_integer()->get();
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<int32_t> as_i32(const toml::node* node) {
  auto value =
      integer_in(node, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  // The range was checked in 64 bits, so the cast below cannot change the value.
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

// Every element of an array converted by `convert`, or nothing when one does not convert.
template <typename T, typename Convert>
std::optional<std::vector<T>> array_of(const toml::node* node, Convert convert) {
  if (node == nullptr || !node->is_array()) return std::nullopt;
  std::vector<T> out;
  for (const toml::node& element : *node->as_array()) {
    std::optional<T> value = convert(&element);
    // One bad element discards those already converted. An empty array is different: it gives an
    // empty vector, not nothing.
    if (!value) return std::nullopt;
    out.push_back(std::move(*value));
  }
  return out;
}

// Every value of a table converted by `convert`, or an empty map when one does not convert.
template <typename T, typename Convert>
std::map<std::string, T> map_of(const toml::node* node, Convert convert) {
  if (node == nullptr || !node->is_table()) return {};
  std::map<std::string, T> out;
  for (const auto& [key, value] : *node->as_table()) {
    std::optional<T> converted = convert(&value);
    // A partly read map is never returned, so callers cannot tell a bad table from an empty one.
    if (!converted) return {};
    out.emplace(std::string(key.str()), std::move(*converted));
  }
  return out;
}

std::optional<std::string> as_text(const toml::node* node) {
  if (node == nullptr || !node->is_string()) return std::nullopt;
  return node->as_string()->get();
}

std::optional<uint8_t> as_byte(const toml::node* node) {
  auto value = integer_in(node, 0, 255);
  if (!value) return std::nullopt;
  return static_cast<uint8_t>(*value);
}

std::optional<bool> as_bool(const toml::node* node) {
  if (node == nullptr || !node->is_boolean()) return std::nullopt;
  return node->as_boolean()->get();
}

}  // namespace

Result<toml::table> parse_toml(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    // Turns the parser's exception into an error result, so callers need no try block.
    return Error(std::string(error.description()));
  }
}

std::string read_text(const toml::table& table, std::string_view key) {
  return as_text(table.get(key)).value_or("");
}

int32_t read_i32(const toml::table& table, std::string_view key) {
  return as_i32(table.get(key)).value_or(0);
}

bool read_bool(const toml::table& table, std::string_view key) {
  return as_bool(table.get(key)).value_or(false);
}

KeyPair read_key_pair(const toml::table& table, std::string_view key) {
  // The conversion is nested: a 256 in either half fails as_byte, then that half, then the whole
  // pair.
  auto halves = array_of<std::vector<uint8_t>>(
      table.get(key), [](const toml::node* half) { return array_of<uint8_t>(half, as_byte); });
  // Only the number of halves is checked; their lengths are left to the caller.
  if (!halves || halves->size() != 2) return {};
  return {std::move((*halves)[0]), std::move((*halves)[1])};
}

std::map<std::string, bool> read_bool_map(const toml::table& table, std::string_view key) {
  return map_of<bool>(table.get(key), as_bool);
}

std::map<std::string, std::string> read_text_map(const toml::table& table, std::string_view key) {
  return map_of<std::string>(table.get(key), as_text);
}

std::array<int32_t, 4> read_four_i32(const toml::table& table, std::string_view key) {
  auto values = array_of<int32_t>(table.get(key), as_i32);
  // The empty braces give four zeros, so a list of three numbers reads as 0, 0, 0, 0.
  if (!values || values->size() != 4) return {};
  return {(*values)[0], (*values)[1], (*values)[2], (*values)[3]};
}

std::vector<std::string> read_text_list(const toml::table& table, std::string_view key) {
  return array_of<std::string>(table.get(key), as_text).value_or(std::vector<std::string>{});
}

}  // namespace qel_common::config
