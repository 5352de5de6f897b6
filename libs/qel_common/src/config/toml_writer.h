// The writer of the record files' TOML text. toml++ cannot keep the records' field order or
// their array layout, so the text is built here: keys in the order the caller gives them,
// strings and keys quoted so that no text (dots, quotes, newlines, "]", empty keys) can ever
// start a table or change another field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libs/qel_common/src/error.h"

namespace qel_common::config {

// A double-quoted text with escapes (\" \\ \b \t \n \f \r, other controls as \uXXXX): a TOML
// basic string, also readable in a log line whatever the text holds.
std::string quoted_text(std::string_view text);
// A literal '...' string when the text allows one, else a basic "..." string with escapes.
std::string toml_string(std::string_view text);
// A bare key when it is not empty and only [A-Za-z0-9_-], else a quoted one.
std::string toml_key(std::string_view key);
// Elements already in TOML form. More than one element: one per line, indented by four
// spaces per level of `depth` + 1, each followed by a comma, the "]" on a line of its own.
std::string toml_array(const std::vector<std::string>& elements, int depth = 0);
std::string toml_bytes(const std::vector<uint8_t>& bytes, int depth = 0);

// One TOML document, written top to bottom: plain entries first, then tables.
class TomlText {
 public:
  // `key = value`, the value already in TOML form.
  void entry(std::string_view key, std::string_view value);
  // A table header; the entries after it belong to the table.
  void table(std::string_view name);
  // A table of string entries in the map's order; an empty map gives the header alone.
  template <typename TextMap>
  void text_table(std::string_view name, const TextMap& entries) {
    table(name);
    for (const auto& [key, value] : entries) entry(key, toml_string(value));
  }
  // The text; fails when a key or value was not valid UTF-8, which no reader would take back.
  [[nodiscard]] Result<std::string> finish() &&;

 private:
  std::string text_;
};

}  // namespace qel_common::config
