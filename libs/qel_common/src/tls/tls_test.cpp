/*
 * Checks how a URL becomes a cache key and how the two TLS caches are filled, read and emptied
 * through it. Tests write with upsert_tls_cache and read back through the public lookups or
 * straight from the maps. The maps are process-wide and no fixture clears them, so entries outlive
 * a test: a new test must not leave behind a key that another expects to be absent, such as
 * "host:443".
 */
#include "libs/qel_common/src/tls/tls.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qel_common::tls {
namespace {

// The flag stored for `key`; the public lookup of it also depends on the option's answer.
std::optional<bool> stored_flag(const std::string& key) {
  // The flag is copied out inside the callback, so no iterator outlives read(). An absent key
  // gives nullopt, which is distinct from a stored false.
  return TLS_ACCEPT_INVALID_CERT_CACHE.read([&](const auto& entries) -> std::optional<bool> {
    auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  });
}

bool type_stored(const std::string& key) {
  return TLS_TYPE_CACHE.read([&](const auto& entries) { return entries.contains(key); });
}

TEST(GetDomainAndPortFromUrl, Examples_GiveTheirKeys) {
  struct Row {
    std::string url;
    std::string key;
  };
  const Row rows[] = {
      {"wss://host:443/ws/id", "host:443"},
      {"wss://host", "host"},
      {"https://name@host:443/", "host:443"},
      {"https://us@er:pa@ss@host:443/", "host:443"},
      {"wss://host/p?q", "host"},
      {"wss://host?q", "host"},
      {"host:443/x", "host:443"},
      // The last "@" counts even when it stands in the path.
      {"wss://host/a@b", "b"},
      {"WSS://Host:443", "Host:443"},
      {"wss://", ""},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(get_domain_and_port_from_url(row.url), row.key);
  }
}

TEST(GetCachedTlsType, NothingStored_IsAbsent) {
  EXPECT_EQ(get_cached_tls_type("wss://host:443/ws"), std::nullopt);
  EXPECT_EQ(get_cached_tls_type(""), std::nullopt);
}

TEST(GetCachedTlsType, UnencryptedScheme_IsPlainWhateverTheCacheHolds) {
  upsert_tls_cache("wss://h:443/x", TlsType::InternalTls, false);
  EXPECT_EQ(get_cached_tls_type("ws://h:443/ws/id"), TlsType::Plain);
  EXPECT_EQ(get_cached_tls_type("http://h:443/"), TlsType::Plain);
  EXPECT_EQ(get_cached_tls_type("wss://h:443/ws/id"), TlsType::InternalTls);
  // Only the exact lower-case prefixes are unencrypted.
  EXPECT_EQ(get_cached_tls_type("WS://h:443/"), TlsType::InternalTls);
}

TEST(UpsertTlsCache, UnencryptedScheme_StoresNothingInEitherMap) {
  upsert_tls_cache("http://h:80/", TlsType::NativeTls, true);
  upsert_tls_cache("ws://", TlsType::NativeTls, true);
  EXPECT_FALSE(type_stored("h:80"));
  EXPECT_EQ(stored_flag("h:80"), std::nullopt);
  EXPECT_FALSE(type_stored(""));
  EXPECT_EQ(stored_flag(""), std::nullopt);
}

// Both URLs reduce to "h:443", the second after losing "u@" and "/b?c". A store that only inserted
// missing keys would keep the first pair and fail here.
TEST(UpsertTlsCache, LaterSuccess_ReplacesBothValuesOfTheKey) {
  upsert_tls_cache("wss://h:443/a", TlsType::NativeTls, true);
  upsert_tls_cache("https://u@h:443/b?c", TlsType::InternalTls, false);
  EXPECT_EQ(get_cached_tls_type("wss://h:443/"), TlsType::InternalTls);
  EXPECT_EQ(stored_flag("h:443"), false);
}

TEST(UpsertTlsCache, PortMakesAnotherKey) {
  upsert_tls_cache("wss://host/x", TlsType::NativeTls, true);
  EXPECT_EQ(get_cached_tls_type("https://host:443/"), std::nullopt);
  EXPECT_EQ(get_cached_tls_type("https://host/"), TlsType::NativeTls);
  EXPECT_EQ(stored_flag("host"), true);
  EXPECT_EQ(stored_flag("host:443"), std::nullopt);
}

TEST(ResetTlsCache, EmptiesBothMaps_UntilTheNextStore) {
  upsert_tls_cache("wss://a:1", TlsType::NativeTls, true);
  // An empty URL has no unencrypted prefix, so it is recorded, under the empty key.
  upsert_tls_cache("", TlsType::InternalTls, false);
  reset_tls_cache();
  EXPECT_EQ(get_cached_tls_type("wss://a:1"), std::nullopt);
  EXPECT_EQ(get_cached_tls_type(""), std::nullopt);
  EXPECT_EQ(stored_flag("a:1"), std::nullopt);
  EXPECT_EQ(stored_flag(""), std::nullopt);

  upsert_tls_cache("wss://a:1", TlsType::InternalTls, false);
  EXPECT_EQ(get_cached_tls_type("wss://a:1"), TlsType::InternalTls);
}

// The option's answer decides before the cache does.
TEST(GetCachedTlsAcceptInvalidCert, OptionThenSchemeThenCachedFlag) {
  // Opposite flags for two hosts and none for "other" tell a cached answer from a fixed one: "yes"
  // gives true only when allowed and encrypted.
  upsert_tls_cache("wss://yes:443", TlsType::InternalTls, true);
  upsert_tls_cache("wss://no:443", TlsType::InternalTls, false);
  struct Row {
    bool allowed;
    std::string url;
    std::optional<bool> expected;
  };
  const Row rows[] = {
      {false, "wss://yes:443/ws", false},   {true, "wss://yes:443/ws", true},
      {true, "wss://no:443/ws", false},     {true, "wss://other:443/ws", std::nullopt},
      {true, "ws://yes:443/ws", false},     {true, "http://yes:443/", false},
      {false, "wss://other:443/ws", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.allowed ? "allowed " : "not allowed ") + row.url);
    EXPECT_EQ(get_cached_tls_accept_invalid_cert(row.url, row.allowed), row.expected);
  }
}

TEST(TlsType, DebugText_IsTheVariantName) {
  EXPECT_EQ(fmt::format("{}", TlsType::Plain), "Plain");
  EXPECT_EQ(fmt::format("{}", TlsType::NativeTls), "NativeTls");
  EXPECT_EQ(fmt::format("{}", TlsType::InternalTls), "InternalTls");
}

}  // namespace
}  // namespace qel_common::tls
