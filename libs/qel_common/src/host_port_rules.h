// The rules by which a port written as text is read, one named function per rule, and the
// bracket rule of an IPv6 host. The callers differ on purpose (a socket address, a URL, a proxy's
// host text, a configured server), so each calls the rule it follows by name. Plain text work:
// no name lookup, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qel_common {

// ASCII digits only, at least one, 0 to 65535; leading zeros are read ("0080" is 80). No sign, no
// spaces. The port of a socket-address text and of a connect target.
std::optional<uint16_t> parse_port_decimal_u16(std::string_view text);

// As `parse_port_decimal_u16`, after one optional leading "+" ("+8080" is 8080, "+" alone is not
// a port). The port of an HTTP or HTTPS proxy's host text.
std::optional<uint16_t> parse_port_decimal_u16_plus(std::string_view text);

struct UrlPort {
  std::optional<uint16_t> port;  // empty: the URL names none, and its scheme's default applies
};

// The text after a URL host's ":". An empty text is read and names no port ("http://h:" is
// "http://h"); any other follows `parse_port_decimal_u16`, so 0 is a port here: a caller that
// cannot connect to it refuses it itself. Nothing when the text is not a port.
std::optional<UrlPort> parse_url_port(std::string_view text);

// A decimal number with one optional leading "+" or "-" and at least one digit, that fits a
// signed 32-bit integer ("+-1" and "-+1" are not numbers). No spaces.
std::optional<int32_t> parse_signed_i32(std::string_view text);

// `parse_signed_i32` of at least 1, with no upper limit ("+21116" and "70000" are ports). The
// port of a configured server's "host:port", which is shifted and compared before it is used.
std::optional<int32_t> parse_signed_port_text(std::string_view text);

// The host without the brackets an IPv6 host stands in ("[::1]" gives "::1"); any other text as
// it is. The inside is not checked. The view points into `host`.
std::string_view strip_ipv6_brackets(std::string_view host);

}  // namespace qel_common
