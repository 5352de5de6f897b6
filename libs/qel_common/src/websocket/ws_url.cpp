#include "libs/qel_common/src/websocket/ws_url.h"

#include "libs/qel_common/src/host_port_rules.h"

namespace qel_common::websocket {
namespace {

// Each a printable ASCII character other than space: a URL is sent on the request line as it
// stands, so a control character or space would split or end it.
bool is_url_text(std::string_view text) {
  for (char c : text) {
    // Bytes of non-ASCII text fail whether char is signed or not: they compare as negative in one
    // case and as 0x80 or more in the other.
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace

Result<WsUrl> parse_ws_url(std::string_view url) {
  WsUrl parsed;
  std::string_view rest;
  if (url.starts_with("ws://")) {
    rest = url.substr(5);
  } else if (url.starts_with("wss://")) {
    parsed.secure = true;
    rest = url.substr(6);
  } else {
    return Error::format("URL error: URL scheme not supported: {}", url);
  }
  if (!is_url_text(rest)) return Error("URL error: invalid character in the URL");

  const size_t authority_end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view target =
      authority_end == std::string_view::npos ? std::string_view("/") : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) {
    return Error("URL error: user information in the URL is not supported");
  }

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return Error("URL error: unclosed IPv6 address");
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Error("URL error: invalid authority");
      port = after.substr(1);
    }
  } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return Error("URL error: no host name in the URL");

  // An empty port ("ws://h:") is the scheme's default; port 0 is a port no connect can reach.
  const auto url_port = parse_url_port(port);
  if (!url_port || url_port->port == 0) {
    return Error::format("URL error: invalid port {}", port);
  }
  parsed.port = url_port->port.value_or(parsed.secure ? 443 : 80);
  parsed.host = std::string(host);
  parsed.authority = std::string(authority);
  if (target.front() == '?') {
    parsed.target = "/" + std::string(target);
  } else {
    parsed.target = std::string(target);
  }
  return parsed;
}

}  // namespace qel_common::websocket
