#include "libs/qel_common/src/address_patterns.h"

#include <cstddef>

namespace qel_common {
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Groups of 1 to 4 hex digits separated by runs of 1 or 2 colons, at least two groups.
bool is_hex_groups(std::string_view text) {
  size_t groups = 0;
  size_t i = 0;
  for (;;) {
    const size_t start = i;
    while (i < text.size() && is_hex(text[i]) && i - start < 4) ++i;
    if (i == start) return false;
    ++groups;
    if (i == text.size()) return groups >= 2;
    const size_t colons = i;
    while (i < text.size() && text[i] == ':' && i - colons < 2) ++i;
    if (i == colons || i == text.size()) return false;
  }
}

bool is_octet(std::string_view text) {
  if (text.empty() || text.size() > 3 || !all_digits(text)) return false;
  if (text.size() < 3) return true;
  if (text[0] < '2') return true;
  if (text[0] > '2') return false;
  return text[1] < '5' || (text[1] == '5' && text[2] <= '5');
}

}  // namespace

bool is_ipv6_str(std::string_view text) {
  if (!text.starts_with('[')) return is_hex_groups(text);
  const size_t close = text.find("]:");
  if (close == std::string_view::npos) return false;
  return is_hex_groups(text.substr(1, close - 1)) && all_digits(text.substr(close + 2));
}

bool is_ipv4_str(std::string_view text) {
  if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
    if (!all_digits(text.substr(colon + 1))) return false;
    text = text.substr(0, colon);
  }
  for (int octet = 0; octet < 4; ++octet) {
    const size_t dot = octet < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos || !is_octet(text.substr(0, dot))) return false;
    text.remove_prefix(octet < 3 ? dot + 1 : dot);
  }
  return true;
}

}  // namespace qel_common
