// Feeds the customisation reader arbitrary file texts, and arbitrary messages signed with a
// key made at start, so the fuzzer gets past the signature to the JSON and the settings.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/qel_common/src/base64.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/sodium_init.h"
#include "src/common/custom_client.h"

namespace {

struct Key {
  Key() {
    // libsodium must be initialised before it is asked for random key material.
    qel_common::ensure_sodium();
    std::array<uint8_t, crypto_sign_ed25519_PUBLICKEYBYTES> public_key;
    crypto_sign_ed25519_keypair(public_key.data(), secret.data());
    public_base64 = qel_common::base64::encode(public_key);
  }
  std::array<uint8_t, crypto_sign_ed25519_SECRETKEYBYTES> secret;
  std::string public_base64;
};

// The maps outlive a single input, so whatever one input left in them would still be there for the
// next, and a failure might not reproduce from its input alone.
void clear_maps() {
  namespace config = qel_common::config;
  for (auto* map :
       {&config::FORCED_OPTIONS, &config::FALLBACK_OPTIONS, &config::FORCED_LOCAL_OPTIONS,
        &config::FALLBACK_LOCAL_OPTIONS, &config::FORCED_DISPLAY_OPTIONS,
        &config::FALLBACK_DISPLAY_OPTIONS, &config::DEPLOYMENT_OPTIONS, &config::PRESET_VALUES}) {
    map->set({});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Key key;
  if (size == 0) return 0;
  clear_maps();
  // The first byte only picks the path and is not passed on; the check for an empty input above
  // keeps `size - 1` from wrapping.
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // An odd first byte, such as 0x01, hands the rest over as it stands; an even one has it signed
  // first.
  if (data[0] & 1) {
    libtessavar::common::read_custom_client(rest, key.public_base64);
    return 0;
  }
  // The signed form is the 64-byte signature followed by the message, so 10 bytes of input need
  // 74.
  std::vector<uint8_t> signed_message(crypto_sign_ed25519_BYTES + rest.size());
  crypto_sign_ed25519(signed_message.data(), nullptr,
                      reinterpret_cast<const unsigned char*>(rest.data()), rest.size(),
                      key.secret.data());
  libtessavar::common::read_custom_client(qel_common::base64::encode(signed_message),
                                          key.public_base64);
  return 0;
}
