#include "libs/qel_common/src/tls/tls.h"

namespace qel_common::tls {
namespace {

// Exact, case-sensitive prefixes: "wss://", "https://" and "WS://" are not unencrypted.
bool is_unencrypted_scheme(std::string_view url) {
  return url.starts_with("ws://") || url.starts_with("http://");
}

// Copies the value out inside the read, so no iterator or reference leaves it. The transparent
// hash lets a view be looked up without building a string.
template <typename Value>
std::optional<Value> find(const ProcessWide<TlsChoiceMap<Value>>& cache, std::string_view key) {
  return cache.read([&](const TlsChoiceMap<Value>& entries) -> std::optional<Value> {
    auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  });
}

}  // namespace

std::string_view debug_name(TlsType type) {
  switch (type) {
    case TlsType::Plain:
      return "Plain";
    case TlsType::NativeTls:
      return "NativeTls";
    case TlsType::InternalTls:
      return "InternalTls";
  }
  // Reached only by a value outside the enumerators.
  return "Unknown";
}

std::string_view stack_name(TlsType type) {
  switch (type) {
    case TlsType::NativeTls:
      return "the platform TLS stack";
    case TlsType::InternalTls:
      return "the in-process TLS client";
    case TlsType::Plain:
      break;
  }
  return "plain TCP";
}

std::string_view get_domain_and_port_from_url(std::string_view url) {
  std::string_view rest = url;
  if (size_t scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
  }
  // The last "@" anywhere, path and query included, so a user name or password that holds
  // "@" never reaches the key.
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // With neither character present, find_first_of gives npos and substr keeps the whole rest.
  return rest.substr(0, rest.find_first_of("/?"));
}

std::optional<TlsType> get_cached_tls_type(std::string_view url) {
  if (is_unencrypted_scheme(url)) return TlsType::Plain;
  return find(TLS_TYPE_CACHE, get_domain_and_port_from_url(url));
}

std::optional<bool> get_cached_tls_accept_invalid_cert(std::string_view url,
                                                       bool insecure_fallback_allowed) {
  if (!insecure_fallback_allowed) return false;
  if (is_unencrypted_scheme(url)) return false;
  return find(TLS_ACCEPT_INVALID_CERT_CACHE, get_domain_and_port_from_url(url));
}

void upsert_tls_cache(std::string_view url, TlsType type, bool accepted_invalid_cert) {
  if (is_unencrypted_scheme(url)) return;
  std::string key(get_domain_and_port_from_url(url));
  // Copies the key because the second write still needs it; that one, being last, may move it.
  TLS_TYPE_CACHE.write([&](auto& entries) { entries.insert_or_assign(key, type); });
  TLS_ACCEPT_INVALID_CERT_CACHE.write(
      [&](auto& entries) { entries.insert_or_assign(std::move(key), accepted_invalid_cert); });
}

void reset_tls_cache() {
  TLS_TYPE_CACHE.write([](auto& entries) { entries.clear(); });
  TLS_ACCEPT_INVALID_CERT_CACHE.write([](auto& entries) { entries.clear(); });
}

}  // namespace qel_common::tls
