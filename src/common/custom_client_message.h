// The JSON object inside a customisation file, read as far as the loader looks into it:
// each member's text when it is a string, its members when it is an object (again a text,
// or nothing for a value of another type), and nothing for any other value. Of two members
// with the same key the later one holds.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace libtessavar::common {

struct CustomValue {
  enum class Kind { String, Object, Other };
  Kind kind = Kind::Other;
  std::string text;                                           // for Kind::String
  std::map<std::string, std::optional<std::string>> members;  // for Kind::Object
};

using CustomMessage = std::map<std::string, CustomValue>;

// Absent unless `json` is exactly one JSON object (valid UTF-8, nesting below 128 levels,
// nothing but white space after it).
std::optional<CustomMessage> parse_custom_client_message(std::string_view json);

}  // namespace libtessavar::common
