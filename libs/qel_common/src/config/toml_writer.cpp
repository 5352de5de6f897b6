/*
 * Builds TOML text piece by piece in one string. Keys and table names are quoted here when they
 * need it, while values must already be in TOML form, as toml_string, toml_array and toml_bytes
 * give them. The UTF-8 check waits until finish(), which covers the whole text at once and then
 * moves it out of the writer.
 */
#include "libs/qel_common/src/config/toml_writer.h"

#include <fmt/format.h>

#include <algorithm>

#include "libs/qel_common/src/utf8.h"

namespace qel_common::config {
namespace {

// Takes an unsigned char because a UTF-8 byte such as 0xC3 is negative as a signed char and would
// pass for a value below 0x20.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string indent(int depth) { return std::string(static_cast<size_t>(depth) * 4, ' '); }

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (is_control(c)) {
          out += fmt::format("\\u{:04X}", c);
        } else {
          // Bytes from 0x80 up are copied one by one, so a multi-byte character comes out whole
          // and a broken one is left for finish() to refuse.
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string toml_string(std::string_view text) {
  // A literal string cannot hold its own quote or any control character but the tab.
  bool literal_fits = std::none_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return ch == '\'' || (is_control(c) && ch != '\t');
  });
  // A literal string has no escapes, so a backslash stays single: C:\x becomes 'C:\x'.
  if (literal_fits) return "'" + std::string(text) + "'";
  return quoted_text(text);
}

std::string toml_key(std::string_view key) {
  bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
  return bare ? std::string(key) : quoted_text(key);
}

std::string toml_array(const std::vector<std::string>& elements, int depth) {
  if (elements.empty()) return "[]";
  if (elements.size() == 1) return "[" + elements.front() + "]";
  std::string out = "[\n";
  // Elements "1" and "2" at depth 0 give "[", then "    1," and "    2,", then "]"; TOML allows
  // the comma after the last one.
  for (const auto& element : elements) out += indent(depth + 1) + element + ",\n";
  out += indent(depth) + "]";
  return out;
}

std::string toml_bytes(const std::vector<uint8_t>& bytes, int depth) {
  std::vector<std::string> elements;
  elements.reserve(bytes.size());
  for (uint8_t byte : bytes) elements.push_back(std::to_string(byte));
  return toml_array(elements, depth);
}

void TomlText::entry(std::string_view key, std::string_view value) {
  text_ += toml_key(key);
  text_ += " = ";
  text_ += value;
  text_ += '\n';
}

void TomlText::table(std::string_view name) {
  // A blank line parts a table from what precedes it, but never opens the document.
  if (!text_.empty()) text_ += '\n';
  // A dotted name is quoted, so a.b gives ["a.b"], one table rather than b inside a.
  text_ += "[" + toml_key(name) + "]\n";
}

Result<std::string> TomlText::finish() && {
  if (!utf8::is_valid(text_)) return Error("a text of the record is not valid UTF-8");
  // Built in place: an Error can also be made from a string, so plain conversion is ambiguous.
  return Result<std::string>(boost::system::in_place_value, std::move(text_));
}

}  // namespace qel_common::config
