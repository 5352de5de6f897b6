#include "libs/qel_common/src/ascii_space.h"

#include <algorithm>

namespace qel_common {
namespace {

constexpr std::string_view ASCII_SPACE = " \t\n\v\f\r";

}  // namespace

bool is_ascii_space(char c) { return ASCII_SPACE.find(c) != std::string_view::npos; }

bool has_ascii_space(std::string_view text) {
  return std::any_of(text.begin(), text.end(), is_ascii_space);
}

std::string_view trim_ascii_space(std::string_view text) {
  size_t first = text.find_first_not_of(ASCII_SPACE);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(ASCII_SPACE) - first + 1);
}

}  // namespace qel_common
