#include "libs/qel_common/src/host_port_rules.h"

#include <charconv>

namespace qel_common {

std::optional<uint16_t> parse_port_decimal_u16(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Stops at the first digit past the limit, so the sum never nears 32 bits.
    port = port * 10 + static_cast<uint32_t>(c - '0');
    if (port > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(port);
}

std::optional<uint16_t> parse_port_decimal_u16_plus(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return parse_port_decimal_u16(text);
}

std::optional<UrlPort> parse_url_port(std::string_view text) {
  if (text.empty()) return UrlPort{};
  const auto port = parse_port_decimal_u16(text);
  if (!port) return std::nullopt;
  return UrlPort{port};
}

std::optional<int32_t> parse_signed_i32(std::string_view text) {
  // from_chars takes a "-" but no "+"; it must not see a sign after the "+".
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int32_t> parse_signed_port_text(std::string_view text) {
  const auto port = parse_signed_i32(text);
  if (!port || *port < 1) return std::nullopt;
  return port;
}

std::string_view strip_ipv6_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

}  // namespace qel_common
