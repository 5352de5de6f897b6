/*
 * Encrypts and authenticates secrets with libsodium's secret box. seal fills one buffer with
 * version, nonce and box; open tries that layout first and then the whole input as a legacy box,
 * both through open_box, which gives no plaintext unless the tag matches. Both entry points
 * initialise libsodium before using it.
 */
#include "libs/qel_common/src/sealed_box.h"

#include <algorithm>

#include "libs/qel_common/src/sodium_init.h"

namespace qel_common::sealed_box {
namespace {

constexpr size_t NONCE = crypto_secretbox_NONCEBYTES;
constexpr size_t TAG = crypto_secretbox_MACBYTES;

std::optional<std::vector<uint8_t>> open_box(std::span<const uint8_t> box, const uint8_t* nonce,
                                             const SealingKey& key) {
  // Without this check the subtraction below would wrap around to a huge size.
  if (box.size() < TAG) return std::nullopt;
  std::vector<uint8_t> plain(box.size() - TAG);
  if (crypto_secretbox_open_easy(plain.data(), box.data(), box.size(), nonce, key.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace

SealingKey::SealingKey(std::span<const uint8_t> material) {
  std::copy_n(material.begin(), std::min(material.size(), bytes_.size()), bytes_.begin());
}

SealingKey::~SealingKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

std::vector<uint8_t> seal(std::span<const uint8_t> plain, const SealingKey& key) {
  ensure_sodium();
  std::vector<uint8_t> sealed(plain.size() + OVERHEAD);
  sealed[0] = VERSION;
  uint8_t* nonce = sealed.data() + 1;
  randombytes_buf(nonce, NONCE);
  crypto_secretbox_easy(nonce + NONCE, plain.data(), plain.size(), nonce, key.data());
  return sealed;
}

std::optional<std::vector<uint8_t>> open(std::span<const uint8_t> sealed, const SealingKey& key) {
  ensure_sodium();
  if (sealed.size() >= OVERHEAD && sealed[0] == VERSION) {
    // A failed tag falls through, because a legacy box can start with 0x01 by chance.
    if (auto plain = open_box(sealed.subspan(1 + NONCE), sealed.data() + 1, key)) return plain;
  }
  static constexpr std::array<uint8_t, NONCE> ZERO_NONCE{};
  return open_box(sealed, ZERO_NONCE.data(), key);
}

}  // namespace qel_common::sealed_box
