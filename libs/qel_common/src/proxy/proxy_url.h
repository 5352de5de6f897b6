// The proxy setting read as a URL, by the rules of the web's URL standard that matter for a
// proxy text: scheme, credentials (kept percent-encoded), host (lower-cased for the web
// schemes) and a port that is dropped when it is the scheme's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "libs/qel_common/src/proxy/proxy_error.h"

namespace qel_common::proxy {

struct ProxyUrl {
  std::string scheme;  // lower-cased
  std::string username;
  std::optional<std::string> password;  // none when absent or empty
  std::string host;                     // "[...]" for an IPv6 address
  std::optional<uint16_t> port;         // none when absent or the scheme's default
};

// `UrlParseScheme` with the parser's kind ("relative URL without a base", "empty host",
// "invalid port number", "invalid IPv6 address", "invalid domain character") when the text is
// no URL; `UrlBadScheme` with the redacted text when it is a URL without a host.
[[nodiscard]] ProxyResult<ProxyUrl> into_url(std::string_view text);

// The text as `into_url` reads it (trimmed, without tabs and line breaks, the scheme
// lower-cased) with the password it reads replaced by "***". Where it reads no userinfo (no
// scheme, no "//" after a non-web scheme, no host), everything up to the last "@" is replaced:
// a scheme-less "user:secret@host:8080" reads as scheme "user".
std::string redact_url(std::string_view text);

// Whether the text, read as `into_url` reads it, opens with a scheme or holds "://": such a
// text is a URL, mistyped or not, and never a bare "host:port".
bool has_own_scheme(std::string_view text);

}  // namespace qel_common::proxy
