// The device's Ed25519 key pair as the process holds it: `KEY_PAIR_CACHE`, filled by the first
// `Config::get_key_pair` from the Config file or by generating a new pair, whose writer
// thread then stores it. The lock order is always a record's lock, then this cache's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/process_wide.h"

namespace qel_common::config {

// The pair as read or generated, whatever the lengths of its halves; empty until first need
// and after a `Config::set` whose record's pair differs from it.
inline constinit ProcessWide<std::optional<KeyPair>> KEY_PAIR_CACHE;

// For the unsealing fallback: the cached public key, else the one of the Config file (which
// then fills the cache); nothing when the file holds no pair. Never generates a pair.
std::optional<std::vector<uint8_t>> cached_or_stored_public_key();

// Empties the cache when it holds a pair other than `held` (logged); an empty cache stays so.
void invalidate_key_pair_cache_unless(const KeyPair& held);

}  // namespace qel_common::config
