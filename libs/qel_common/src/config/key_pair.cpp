#include "libs/qel_common/src/config/key_pair.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/record_file.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/sodium_init.h"

namespace qel_common::config {
namespace {

constexpr std::string_view LOG_TARGET = "qel_common::config";

// Under KEY_PAIR_CACHE's lock, with the cache empty: fills it from the Config file when the
// file holds a pair. Returns the file record's `id` for the generation log line.
std::string fill_cache_from_file(std::optional<KeyPair>& cache) {
  Config file = Config::load_<Config>("");
  if (!file.key_pair.first.empty()) cache = std::move(file.key_pair);
  return std::move(file.id);
}

KeyPair generate_key_pair() {
  ensure_sodium();
  std::array<uint8_t, crypto_sign_ed25519_PUBLICKEYBYTES> public_key;
  std::array<uint8_t, crypto_sign_ed25519_SECRETKEYBYTES> secret_key;
  crypto_sign_ed25519_keypair(public_key.data(), secret_key.data());
  KeyPair pair{{secret_key.begin(), secret_key.end()}, {public_key.begin(), public_key.end()}};
  sodium_memzero(secret_key.data(), secret_key.size());
  return pair;
}

// The caller may be sealing inside a setter that holds STORED_CONFIG's write lock, so the new
// pair reaches the record and its file from a thread of its own once that lock is free.
void start_key_pair_writer(KeyPair pair) {
  try {
    std::thread([pair = std::move(pair)] {
      STORED_CONFIG.write([&](Config& held) {
        held.key_pair = pair;
        held.store();
      });
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace

KeyPair Config::get_key_pair() {
  return KEY_PAIR_CACHE.write([](std::optional<KeyPair>& cache) {
    if (cache) return *cache;
    std::string file_id = fill_cache_from_file(cache);
    if (cache) return *cache;
    QEL_INFO(LOG_TARGET, "Generated new keypair for id: {}", file_id);
    cache = generate_key_pair();
    start_key_pair_writer(*cache);
    return *cache;
  });
}

std::optional<std::vector<uint8_t>> cached_or_stored_public_key() {
  return KEY_PAIR_CACHE.write([](std::optional<KeyPair>& cache) {
    if (!cache) fill_cache_from_file(cache);
    return cache ? std::optional(cache->second) : std::nullopt;
  });
}

void invalidate_key_pair_cache_unless(const KeyPair& held) {
  KEY_PAIR_CACHE.write([&](std::optional<KeyPair>& cache) {
    if (!cache || *cache == held) return;
    cache.reset();
    QEL_INFO(LOG_TARGET, "key pair cache invalidated");
  });
}

bool Config::get_key_confirmed() {
  return STORED_CONFIG.read([](const Config& held) { return held.key_confirmed; });
}

void Config::set_key_confirmed(bool confirmed) {
  STORED_CONFIG.write([&](Config& held) {
    if (held.key_confirmed == confirmed) return;
    held.key_confirmed = confirmed;
    if (!confirmed) held.keys_confirmed.clear();
    held.store();
  });
}

}  // namespace qel_common::config
