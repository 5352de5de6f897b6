// The two fixed address patterns of the endpoint rules, matched by hand in linear time: an
// IPv6-like text (bare, or in brackets with a port) and a dotted IPv4 address with an optional
// port. They decide how `check_ws`, `split_host_port` and `check_port` split a text.
#pragma once

#include <string_view>

namespace qel_common {

// True for groups of 1 to 4 hexadecimal digits joined by one or two colons (at least two
// groups, no colon at either end), alone or as "[" + such groups + "]:" + one or more ASCII
// digits. "::1" is not matched, "beef:80" is.
bool is_ipv6_str(std::string_view text);

// True for four dot-separated decimal octets of 0 to 255 (one or two digits of any value, or
// three digits up to 255, leading zeros allowed), optionally followed by ":" and one or more
// ASCII digits.
bool is_ipv4_str(std::string_view text);

}  // namespace qel_common
