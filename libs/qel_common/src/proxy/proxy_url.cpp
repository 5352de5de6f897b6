#include "libs/qel_common/src/proxy/proxy_url.h"

#include <boost/asio/ip/address_v6.hpp>
#include <string_view>

#include "libs/qel_common/src/host_port_rules.h"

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

// The end of the scheme (its ":") when the text opens with one: what tells a URL from a bare
// "host:port".
std::optional<size_t> scheme_colon(std::string_view text) {
  const size_t colon = text.find(':');
  if (text.empty() || !is_alpha(text.front()) || colon == std::string_view::npos)
    return std::nullopt;
  for (char c : text.substr(0, colon))
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  return colon;
}

// One reading of a proxy text. Besides the URL it marks the span of the cleaned text that holds
// credentials, so that the text shown in an error hides exactly what the parse takes as the
// password, and where the parse finds no host, whatever could be userinfo.
class Reader {
 public:
  explicit Reader(std::string_view input) : text_(clean(input)) {}

  ProxyResult<ProxyUrl> parse();

  // The cleaned text with the secret span replaced by "***".
  std::string shown() const {
    if (secret_begin_ >= secret_end_) return text_;
    return text_.substr(0, secret_begin_) + "***" + text_.substr(secret_end_);
  }

 private:
  void hide(size_t begin, size_t end) {
    secret_begin_ = begin;
    secret_end_ = end;
  }
  // Where no userinfo is read, everything from `from` up to the last "@" may be some.
  void hide_to_last_at(size_t from) {
    const size_t at = text_.rfind('@');
    if (at != std::string::npos && at >= from) hide(from, at);
  }
  ProxyError no_host(size_t from) {
    hide_to_last_at(from);
    return ProxyError::with_text(Kind::UrlBadScheme, shown());
  }

  std::string text_;  // trimmed, without tabs and line breaks; the scheme lower-cased
  size_t secret_begin_ = 0;
  size_t secret_end_ = 0;  // an empty span hides nothing
};

ProxyResult<ProxyUrl> Reader::parse() {
  const std::optional<size_t> colon = scheme_colon(text_);
  if (!colon) {
    hide_to_last_at(0);
    return parse_error("relative URL without a base");
  }
  for (size_t i = 0; i < *colon; ++i) text_[i] = to_lower(text_[i]);
  const std::string_view text = text_;  // not changed from here on
  ProxyUrl url;
  url.scheme = std::string(text.substr(0, *colon));
  const bool special = is_special(url.scheme);
  size_t from = *colon + 1;
  if (special) {
    if (url.scheme == "file") return no_host(0);
    while (from < text.size() && (text[from] == '/' || text[from] == '\\')) ++from;
  } else {
    // The scheme of a "user:secret@host" text is the user name, so all before the "@" goes.
    if (text.substr(from, 2) != "//") return no_host(0);
    from += 2;
  }

  const size_t end = std::min(text.find_first_of(special ? "/\\?#" : "/?#", from), text.size());
  std::string_view authority = text.substr(from, end - from);
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const size_t split = userinfo.find(':');
    url.username = encode_userinfo(userinfo.substr(0, split));
    if (split != std::string_view::npos) {
      hide(from + split + 1, from + at);
      if (split + 1 < userinfo.size()) url.password = encode_userinfo(userinfo.substr(split + 1));
    }
    authority.remove_prefix(at + 1);
  }

  // The port follows the first ":" after the host; an IPv6 host has its colons in brackets.
  size_t port_colon = authority.find(':');
  if (authority.starts_with('[')) {
    const size_t bracket = authority.find("]:");
    port_colon = bracket == std::string_view::npos ? bracket : bracket + 1;
  }
  const std::string_view host_text = authority.substr(0, port_colon);
  if (host_text.empty() && !special && port_colon == std::string_view::npos &&
      url.username.empty() && !url.password)
    return no_host(from);

  auto host = parse_host(host_text, special);
  if (!host) return host.error();
  url.host = std::move(*host);
  if (port_colon != std::string_view::npos) {
    const auto port = parse_url_port(authority.substr(port_colon + 1));
    if (!port) return parse_error("invalid port number");
    url.port = port->port;
  }
  if (url.port && url.port == default_port(url.scheme)) url.port.reset();
  return url;
}

}  // namespace

ProxyResult<ProxyUrl> into_url(std::string_view text) { return Reader(text).parse(); }

std::string redact_url(std::string_view text) {
  Reader reader(text);
  (void)reader.parse();
  return reader.shown();
}

bool has_own_scheme(std::string_view text) {
  const std::string cleaned = clean(text);
  return scheme_colon(cleaned) || cleaned.find("://") != std::string::npos;
}

}  // namespace qel_common::proxy
