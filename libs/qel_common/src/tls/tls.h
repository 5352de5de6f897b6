// Memory of how TLS connections to each host and port last succeeded: with the platform TLS
// stack or the in-process client, and whether invalid server certificates had to be accepted.
// The WebSocket connect and the HTTPS-proxy connect read it before connecting and record each
// success; the restart guard empties it when the insecure-fallback option changes.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "libs/qel_common/src/process_wide.h"

namespace qel_common::tls {

enum class TlsType : uint8_t {
  Plain = 0,        // no TLS: plain TCP or a "ws://" WebSocket
  NativeTls = 1,    // the platform TLS stack
  InternalTls = 2,  // the in-process TLS client
};

// The variant's name ("NativeTls"), the form log lines show.
std::string_view debug_name(TlsType type);
// What log lines about a fallback call the way of connecting ("the platform TLS stack").
std::string_view stack_name(TlsType type);

struct TlsCacheKeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

// From a cache key (see get_domain_and_port_from_url) to what was learnt about it; looked up
// by a view of the key.
template <typename Value>
using TlsChoiceMap = std::unordered_map<std::string, Value, TlsCacheKeyHash, std::equal_to<>>;

// The two caches, memory only. Each has its own lock; they are written one after the other,
// never under one lock, so a reader may see a new type before its flag.
inline constinit ProcessWide<TlsChoiceMap<TlsType>> TLS_TYPE_CACHE;
inline constinit ProcessWide<TlsChoiceMap<bool>> TLS_ACCEPT_INVALID_CERT_CACHE;

// The cache key of a URL: after "://" (when present), drop everything up to the last "@",
// then cut at the first "/" or "?". No case folding and no default port: "wss://host" and
// "wss://host:443" are different keys. The result is a view into `url`.
std::string_view get_domain_and_port_from_url(std::string_view url);

// `Plain` for "ws://" and "http://" URLs (without looking at the cache), else the kind last
// recorded for the URL's key, or nothing when none is.
std::optional<TlsType> get_cached_tls_type(std::string_view url);

// Whether a connection to `url` should accept invalid certificates: false unless
// `insecure_fallback_allowed` and the URL is encrypted; then the flag last recorded for the
// URL's key, or nothing (undecided: verify first, and the caller may retry accepting them) when
// none is. The caller passes whether the option "allow-insecure-tls-fallback" is exactly "Y",
// read at every connect: TLS sits below the configuration and never reads it.
std::optional<bool> get_cached_tls_accept_invalid_cert(std::string_view url,
                                                       bool insecure_fallback_allowed);

// Records a successful TLS connection to `url`: the kind that worked and whether invalid
// certificates were accepted. Unencrypted URLs ("ws://", "http://") are never recorded.
void upsert_tls_cache(std::string_view url, TlsType type, bool accepted_invalid_cert);

// Empties both caches.
void reset_tls_cache();

}  // namespace qel_common::tls

template <>
struct fmt::formatter<qel_common::tls::TlsType> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(qel_common::tls::TlsType type, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(qel_common::tls::debug_name(type), ctx);
  }
};
