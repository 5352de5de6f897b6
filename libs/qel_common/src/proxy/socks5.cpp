/*
 * Builds the byte messages a SOCKS5 client sends and checks the fixed-size heads of the proxy's
 * answers, doing no input or output itself. The connect template drives these functions in order:
 * greeting and check_method, then auth_request and check_auth when there are credentials, then
 * connect_request and check_reply. greeting and check_method must be given the same with_auth,
 * since the second accepts just the method the first offered.
 */
#include "libs/qel_common/src/proxy/socks5.h"

namespace qel_common::proxy::socks5 {
namespace {

constexpr uint8_t VERSION = 5;
constexpr uint8_t NO_AUTH = 0;
constexpr uint8_t PASSWORD_AUTH = 2;
constexpr uint8_t NO_ACCEPTABLE_METHOD = 0xFF;
constexpr uint8_t AUTH_VERSION = 1;
constexpr uint8_t CONNECT = 1;
constexpr uint8_t IPV4 = 1;
constexpr uint8_t DOMAIN = 3;
constexpr uint8_t IPV6 = 4;

const char* reply_text(uint8_t status) {
  switch (status) {
    case 1:
      return "General SOCKS server failure";
    case 2:
      return "Connection not allowed by ruleset";
    case 3:
      return "Network unreachable";
    case 4:
      return "Host unreachable";
    case 5:
      return "Connection refused";
    case 6:
      return "TTL expired";
    case 7:
      return "Command not supported";
    case 8:
      return "Address type not supported";
    default:
      return "Unknown error";
  }
}

// The length goes into one byte, so callers must refuse longer texts first: a size of 256 would be
// written as 0 with 256 bytes still following.
void append_text(std::vector<uint8_t>& out, const std::string& text) {
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::vector<uint8_t> greeting(bool with_auth) {
  return {VERSION, 1, with_auth ? PASSWORD_AUTH : NO_AUTH};
}

Result<std::vector<uint8_t>> auth_request(const ProxyAuth& auth) {
  const auto fits = [](const std::string& text) { return !text.empty() && text.size() <= 255; };
  if (!fits(auth.username) || !fits(auth.password)) return Error("Invalid auth values");
  std::vector<uint8_t> request{AUTH_VERSION};
  append_text(request, auth.username);
  append_text(request, auth.password);
  return request;
}

Result<std::vector<uint8_t>> connect_request(const HandshakeTarget& target) {
  std::vector<uint8_t> request{VERSION, CONNECT, 0};
  uint16_t port = 0;
  if (const auto* named = std::get_if<HostTarget>(&target)) {
    if (named->host.empty() || named->host.size() > 255) return Error("Invalid target host");
    request.push_back(DOMAIN);
    append_text(request, named->host);
    port = named->port;
  } else {
    const auto& address = std::get<tcp::SocketAddress>(target);
    if (address.address().is_v4()) {
      request.push_back(IPV4);
      const auto bytes = address.address().to_v4().to_bytes();
      request.insert(request.end(), bytes.begin(), bytes.end());
    } else {
      request.push_back(IPV6);
      const auto bytes = address.address().to_v6().to_bytes();
      request.insert(request.end(), bytes.begin(), bytes.end());
    }
    port = address.port();
  }
  // The port goes out high byte first: 443 is 0x01BB and becomes 0x01, 0xBB.
  request.push_back(static_cast<uint8_t>(port >> 8));
  request.push_back(static_cast<uint8_t>(port));
  return request;
}

Result<void> check_method(std::span<const uint8_t, 2> answer, bool with_auth) {
  if (answer[0] != VERSION) return Error("Invalid response version");
  // Tested before the mismatch below, so that a refusal gets its own text instead of "Unknown auth
  // method".
  if (answer[1] == NO_ACCEPTABLE_METHOD) return Error("No acceptable auth methods");
  if (answer[1] != (with_auth ? PASSWORD_AUTH : NO_AUTH)) return Error("Unknown auth method");
  return {};
}

Result<void> check_auth(std::span<const uint8_t, 2> answer) {
  if (answer[0] != AUTH_VERSION) return Error("Invalid response version");
  if (answer[1] != 0) return Error("Password auth failure");
  return {};
}

Result<size_t> check_reply(std::span<const uint8_t, 4> head) {
  if (head[0] != VERSION) return Error("Invalid response version");
  // The status comes before the reserved byte and the address type, so a refusing proxy's reason
  // is reported even if the rest of its head is odd.
  if (head[1] != 0) return Error(reply_text(head[1]));
  if (head[2] != 0) return Error("Invalid reserved byte");
  switch (head[3]) {
    case IPV4:
      return size_t{4 + 2};
    case IPV6:
      return size_t{16 + 2};
    case DOMAIN:
      // Zero cannot be a real count, as the port alone takes two bytes; it tells the caller to
      // read the length byte first.
      return size_t{0};
    default:
      return Error("Unknown address type");
  }
}

}  // namespace qel_common::proxy::socks5
