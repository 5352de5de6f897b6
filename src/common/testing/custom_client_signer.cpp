/*
 * Derives an Ed25519 key pair from a seed and signs messages with it, handing out both the public
 * key and the signed text as base64. The default constructor only draws a random seed and
 * delegates, so equal seeds give equal keys.
 */
#include "src/common/testing/custom_client_signer.h"

#include <sodium.h>

#include <vector>

#include "libs/qel_common/src/base64.h"
#include "libs/qel_common/src/sodium_init.h"

namespace libtessavar::common::testing {

namespace {

std::array<uint8_t, crypto_sign_ed25519_SEEDBYTES> random_seed() {
  // Needed here too: this runs before the body of the delegated constructor.
  qel_common::ensure_sodium();
  std::array<uint8_t, crypto_sign_ed25519_SEEDBYTES> seed;
  randombytes_buf(seed.data(), seed.size());
  return seed;
}

}  // namespace

CustomClientSigner::CustomClientSigner() : CustomClientSigner(random_seed()) {}

CustomClientSigner::CustomClientSigner(std::span<const uint8_t, 32> seed) {
  qel_common::ensure_sodium();
  std::array<uint8_t, crypto_sign_ed25519_PUBLICKEYBYTES> public_key;
  crypto_sign_ed25519_seed_keypair(public_key.data(), secret_key_.data(), seed.data());
  public_key_ = qel_common::base64::encode(public_key);
}

CustomClientSigner::~CustomClientSigner() {
  // Unlike a plain memset, this wipe is not optimised away.
  sodium_memzero(secret_key_.data(), secret_key_.size());
}

std::string CustomClientSigner::sign(std::string_view message) const {
  // Combined form: 64 signature bytes, then the message, so 23 bytes become 87.
  std::vector<uint8_t> signed_message(crypto_sign_ed25519_BYTES + message.size());
  crypto_sign_ed25519(signed_message.data(), nullptr,
                      reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                      secret_key_.data());
  return qel_common::base64::encode(signed_message);
}

}  // namespace libtessavar::common::testing
