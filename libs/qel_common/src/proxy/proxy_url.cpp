/*
 * Splits a proxy setting into scheme, credentials, host and port, and masks passwords in texts
 * meant for error messages. `into_url` cleans the input, reads the scheme up to the first colon,
 * cuts out the authority and takes it apart from the credentials on; path, query and fragment are
 * ignored. Whether the scheme is special (a web scheme, "ftp" or "file") changes the slashes
 * accepted, the characters that end the authority and the treatment of the host. Failures come in
 * two kinds: a fixed phrase for a text that is no URL, and the redacted text for a URL without a
 * host.
 */
#include "libs/qel_common/src/proxy/proxy_url.h"

#include <boost/asio/ip/address_v6.hpp>
#include <string_view>

namespace qel_common::proxy {
namespace {

using Kind = ProxyError::Kind;

// The payload is a fixed phrase with none of the input in it, so it needs no redaction.
ProxyError parse_error(std::string kind) {
  return ProxyError::with_text(Kind::UrlParseScheme, std::move(kind));
}

// Plain ASCII ranges, so neither the locale nor a negative `char` affects the answer, as they
// could with the <cctype> functions.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Leading and trailing controls and spaces go, tabs and line breaks anywhere too.
std::string clean(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  std::string out;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// "file" is special but has no default port, so it is named separately.
bool is_special(std::string_view scheme) { return scheme == "file" || default_port(scheme); }

// Credentials are kept as written, with the characters the standard escapes escaped.
std::string encode_userinfo(std::string_view text) {
  // "%" is left out on purpose of the result: "p%40ss" stays as it is instead of becoming
  // "p%2540ss". A raw "@" is escaped, so "us@er" gives "us%40er".
  static constexpr std::string_view escaped = " \"#<>?`{}/:;=@[\\]^|";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || escaped.find(c) != std::string_view::npos) {
      static constexpr char hex[] = "0123456789ABCDEF";
      out += '%';
      // High half first: "@" is 0x40 and gives "%40". The index must come from the unsigned byte,
      // as a negative `char` would point outside `hex`.
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

ProxyResult<std::string> parse_host(std::string_view host, bool special) {
  if (host.empty()) return parse_error("empty host");
  if (host.front() == '[') {
    // Also stops a lone "[", for which `size() - 2` below would wrap around.
    if (host.back() != ']') return parse_error("invalid IPv6 address");
    boost::system::error_code bad;
    const auto address =
        boost::asio::ip::make_address_v6(std::string(host.substr(1, host.size() - 2)), bad);
    if (bad) return parse_error("invalid IPv6 address");
    // Printing the parsed address gives one spelling for equal addresses: "[2001:DB8:0::1]"
    // becomes "[2001:db8::1]".
    return "[" + address.to_string() + "]";
  }
  // A name is never converted to its ASCII form here, so a non-ASCII one is refused.
  static constexpr std::string_view forbidden = " #/:<>?@[\\]^|";
  std::string out;
  for (char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || forbidden.find(c) != std::string_view::npos ||
        (special && c == '%'))
      return parse_error("invalid domain character");
    out += special ? to_lower(c) : c;
  }
  return out;
}

// The outer result tells a bad port from a good one, the inner optional an absent one: "h:"
// succeeds with no port.
ProxyResult<std::optional<uint16_t>> parse_port(std::string_view text) {
  if (text.empty()) return std::optional<uint16_t>();
  uint32_t port = 0;
  for (char c : text) {
    if (!is_digit(c)) return parse_error("invalid port number");
    port = port * 10 + static_cast<uint32_t>(c - '0');
    // Checked at every digit, so `port` is at most 65535 before the next step and 655359 after it;
    // a long run of digits cannot overflow.
    if (port > 65535) return parse_error("invalid port number");
  }
  return std::optional<uint16_t>(static_cast<uint16_t>(port));
}

// Puts the text together again from the lower-cased scheme and the remainder, so that `redact_url`
// sees the credentials in their place.
ProxyError no_host(const std::string& scheme, std::string_view rest) {
  return ProxyError::with_text(Kind::UrlBadScheme, redact_url(scheme + ":" + std::string(rest)));
}

}  // namespace

ProxyResult<ProxyUrl> into_url(std::string_view input) {
  const std::string text = clean(input);
  const size_t colon = text.find(':');
  if (text.empty() || !is_alpha(text.front()) || colon == std::string::npos)
    return parse_error("relative URL without a base");
  ProxyUrl url;
  for (char c : std::string_view(text).substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
      return parse_error("relative URL without a base");
    url.scheme += to_lower(c);
  }
  std::string_view rest = std::string_view(text).substr(colon + 1);
  const bool special = is_special(url.scheme);
  if (special) {
    if (url.scheme == "file") return no_host(url.scheme, rest);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  } else {
    if (!rest.starts_with("//")) return no_host(url.scheme, rest);
    rest.remove_prefix(2);
  }

  const std::string_view ends = special ? "/\\?#" : "/?#";
  std::string_view authority = rest.substr(0, rest.find_first_of(ends));
  // The last "@" ends the credentials, so "us@er:pw@h" has host "h" and user "us@er" before
  // escaping.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    // The first colon splits them, so a password may hold further colons. Without one, `split` is
    // npos and the whole text is the user name.
    const size_t split = userinfo.find(':');
    url.username = encode_userinfo(userinfo.substr(0, split));
    if (split != std::string_view::npos && split + 1 < userinfo.size())
      url.password = encode_userinfo(userinfo.substr(split + 1));
    authority.remove_prefix(at + 1);
  }

  // The port follows the first ":" after the host; an IPv6 host has its colons in brackets.
  size_t port_colon = authority.find(':');
  if (authority.starts_with('[')) {
    // In "[::1]:81" the "]:" is at 4, so the port colon is at 5. Without "]:" there is no port,
    // and `parse_host` judges the whole authority.
    const size_t bracket = authority.find("]:");
    port_colon = bracket == std::string_view::npos ? bracket : bracket + 1;
  }
  const std::string_view host_text = authority.substr(0, port_colon);
  if (host_text.empty() && !special && port_colon == std::string_view::npos &&
      url.username.empty() && !url.password)
    return no_host(url.scheme, "//" + std::string(rest));

  auto host = parse_host(host_text, special);
  if (!host) return host.error();
  url.host = std::move(*host);
  if (port_colon != std::string_view::npos) {
    auto port = parse_port(authority.substr(port_colon + 1));
    if (!port) return port.error();
    url.port = *port;
  }
  if (url.port && url.port == default_port(url.scheme)) url.port.reset();
  return url;
}

// Works on the raw text by position, because it also has to handle texts that `into_url` refuses.
std::string redact_url(std::string_view text) {
  // Only a "//" right after the scheme opens an authority; a later one is part of the path and
  // may follow the credentials ("user:secret@host//x").
  const size_t scheme_end = text.find(':');
  if (scheme_end == std::string_view::npos || text.substr(scheme_end + 1, 2) != "//") {
    const size_t at = text.rfind('@');
    if (at == std::string_view::npos) return std::string(text);
    return "***" + std::string(text.substr(at));
  }
  const size_t authority = scheme_end + 3;
  const size_t end = std::min(text.find_first_of("/?#", authority), text.size());
  const size_t at = text.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(text);
  const size_t colon = text.substr(0, at).find(':', authority);
  if (colon == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, colon + 1)) + "***" + std::string(text.substr(at));
}

}  // namespace qel_common::proxy
