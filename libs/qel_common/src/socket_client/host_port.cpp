#include "libs/qel_common/src/socket_client/host_port.h"

#include <fmt/format.h>

#include <algorithm>

#include "libs/qel_common/src/address_patterns.h"
#include "libs/qel_common/src/host_port_rules.h"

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

// "[host]:port" with anything but brackets inside: rendezvous hosts such as [::1] or
// [fe80::1%eth0], which the IPv6-like pattern misses because they do not open with a hex group.
std::optional<HostPort> split_bracketed(std::string_view text) {
  // One pair of brackets only, so the port is never taken from the middle of the host.
  const size_t close = text.find("]:");
  if (!text.starts_with('[') || close == std::string_view::npos ||
      std::ranges::count(text, '[') != 1 || std::ranges::count(text, ']') != 1) {
    return std::nullopt;
  }
  const auto port = parse_signed_port_text(text.substr(close + 2));
  if (!port) return std::nullopt;
  return HostPort{std::string(text.substr(0, close + 1)), *port};
}

}  // namespace

std::optional<HostPort> split_host_port(std::string_view text) {
  std::optional<std::pair<std::string_view, std::string_view>> parts;
  std::string host;
  if (is_ipv6_str(text)) {
    if (!text.starts_with('[')) return std::nullopt;
    parts = split_once(text, "]:");
    if (parts) host = fmt::format("{}]", parts->first);
  } else {
    parts = split_once(text, ":");
    if (parts) host = std::string(parts->first);
  }
  if (!parts) return std::nullopt;
  const auto port = parse_signed_port_text(parts->second);
  if (!port) return std::nullopt;
  return HostPort{std::move(host), *port};
}

std::string increase_port(std::string_view text, int32_t delta) {
  auto split = split_host_port(text);
  if (!split) split = split_bracketed(text);
  if (!split) return std::string(text);
  return fmt::format("{}:{}", split->host, int64_t{split->port} + delta);
}

}  // namespace qel_common::socket_client
