#include "libs/qel_common/src/tls/tls.h"

namespace qel_common::tls {
namespace {

// Exact, case-sensitive prefixes: "wss://", "https://" and "WS://" are not unencrypted.
bool is_unencrypted_scheme(std::string_view url) {
  return url.starts_with("ws://") || url.starts_with("http://");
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
  return "Unknown";
}

TlsChoiceMap<TlsType>& TLS_TYPE_CACHE() {
  static auto* cache = new TlsChoiceMap<TlsType>();  // leaked: connections may run at exit
  return *cache;
}

TlsChoiceMap<bool>& TLS_ACCEPT_INVALID_CERT_CACHE() {
  static auto* cache = new TlsChoiceMap<bool>();  // leaked: connections may run at exit
  return *cache;
}

std::string_view get_domain_and_port_from_url(std::string_view url) {
  std::string_view rest = url;
  if (size_t scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
  }
  // The last "@" anywhere, path and query included, so a user name or password that holds
  // "@" never reaches the key.
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return rest.substr(0, rest.find_first_of("/?"));
}

std::optional<TlsType> get_cached_tls_type(std::string_view url) {
  if (is_unencrypted_scheme(url)) return TlsType::Plain;
  return TLS_TYPE_CACHE().find(get_domain_and_port_from_url(url));
}

void upsert_tls_cache(std::string_view url, TlsType type, bool accepted_invalid_cert) {
  if (is_unencrypted_scheme(url)) return;
  std::string key(get_domain_and_port_from_url(url));
  TLS_TYPE_CACHE().insert_or_assign(key, type);
  TLS_ACCEPT_INVALID_CERT_CACHE().insert_or_assign(std::move(key), accepted_invalid_cert);
}

void reset_tls_cache() {
  TLS_TYPE_CACHE().clear();
  TLS_ACCEPT_INVALID_CERT_CACHE().clear();
}

}  // namespace qel_common::tls
