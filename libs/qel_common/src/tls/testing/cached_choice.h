// What the TLS-choice caches hold for a URL's key, both maps read directly (the lookups of
// the TLS module answer by the scheme and the option, not only by the caches).
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "libs/qel_common/src/tls/tls.h"

namespace qel_common::tls::testing {

inline std::optional<std::pair<TlsType, bool>> cached_choice(std::string_view url) {
  const std::string_view key = get_domain_and_port_from_url(url);
  auto type = TLS_TYPE_CACHE.read([&](const auto& entries) -> std::optional<TlsType> {
    auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  });
  auto accepted =
      TLS_ACCEPT_INVALID_CERT_CACHE.read([&](const auto& entries) -> std::optional<bool> {
        auto it = entries.find(key);
        if (it == entries.end()) return std::nullopt;
        return it->second;
      });
  if (!type || !accepted) return std::nullopt;
  return std::pair(*type, *accepted);
}

}  // namespace qel_common::tls::testing
