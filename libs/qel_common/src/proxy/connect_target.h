// The server a proxy is asked to reach, read from the caller's target text: a socket-address
// literal, or a host name and its port. The host name goes into the CONNECT request as it
// stands, so one that could smuggle extra lines or requests to the proxy is refused.
#pragma once

#include <string_view>

#include "libs/qel_common/src/proxy/connect_request.h"
#include "libs/qel_common/src/proxy/proxy_error.h"

namespace qel_common::proxy {

// "1.2.3.4:80" and "[::1]:80" give a socket address; any other text is split at its last ":"
// into a host name and a decimal port from 0 to 65535. A missing or unreadable port, a host
// name of 256 bytes or more, and a host name holding spaces or control characters give
// `TargetParseError`.
[[nodiscard]] ProxyResult<HandshakeTarget> parse_target(std::string_view text);

}  // namespace qel_common::proxy
