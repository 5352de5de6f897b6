/*
 * Text is cut into a host and a port by string search alone. The IPv6 test picks the separator,
 * split_once demands exactly one occurrence of it, and parse_i32 then has to accept the whole
 * remainder as a number. increase_port runs the same split and joins the pieces again, so a text
 * that the split refuses comes back as it was.
 */
#include "libs/qel_common/src/socket_client/host_port.h"

#include <fmt/format.h>

#include <charconv>

#include "libs/qel_common/src/address_patterns.h"

namespace qel_common::socket_client {
namespace {

// Splits at the only occurrence of `separator`; nothing when it occurs zero or several times.
std::optional<std::pair<std::string_view, std::string_view>> split_once(
    std::string_view text, std::string_view separator) {
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(at + separator.size());
  if (rest.find(separator) != std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, at), rest};
}

}  // namespace

std::optional<int32_t> parse_i32(std::string_view text) {
  // from_chars takes a "-" but no "+"; it must not see a sign after the "+".
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  int32_t value = 0;
  // from_chars stops at the first character it cannot use, so "80/path" gives 80 without an error;
  // comparing `end` with the end of the text is what refuses it.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<HostPort> split_host_port(std::string_view text) {
  std::optional<std::pair<std::string_view, std::string_view>> parts;
  std::string host;
  if (is_ipv6_str(text)) {
    if (!text.starts_with('[')) return std::nullopt;
    parts = split_once(text, "]:");
    // The "]" went away with the separator and is put back: "[2001:db8::1]:21116" splits into
    // "[2001:db8::1" and "21116".
    if (parts) host = fmt::format("{}]", parts->first);
  } else {
    parts = split_once(text, ":");
    if (parts) host = std::string(parts->first);
  }
  if (!parts) return std::nullopt;
  const auto port = parse_i32(parts->second);
  if (!port || *port < 1) return std::nullopt;
  return HostPort{std::move(host), *port};
}

std::string increase_port(std::string_view text, int32_t delta) {
  const auto split = split_host_port(text);
  if (!split) return std::string(text);
  return fmt::format("{}:{}", split->host, int64_t{split->port} + delta);
}

}  // namespace qel_common::socket_client
