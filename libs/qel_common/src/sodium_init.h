// Makes sure libsodium is initialised before its first use. Every module that calls libsodium
// (sealing, key generation, random draws) calls `ensure_sodium()` first; the call is cheap
// after the first one and safe from any thread.
#pragma once

namespace qel_common {

void ensure_sodium();

}  // namespace qel_common
