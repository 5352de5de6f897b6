// The byte layouts of a sealed secret under a given key (libsodium's secret box): the current
// layout 0x01 | 24-byte random nonce | tag and ciphertext, which is the only one written, and
// the legacy layout (tag and ciphertext under a nonce of zeros), which is still read. The
// sealing of stored secrets (password_security) chooses the keys; this module only holds them.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qel_common::sealed_box {

// A 32-byte secret-box key made from key material: its first 32 bytes, or all of it followed
// by zeros up to 32. The bytes are wiped when the key goes out of scope.
class SealingKey {
 public:
  explicit SealingKey(std::span<const uint8_t> material);
  ~SealingKey();
  SealingKey(const SealingKey&) = delete;
  SealingKey& operator=(const SealingKey&) = delete;

  const uint8_t* data() const { return bytes_.data(); }

 private:
  std::array<uint8_t, crypto_secretbox_KEYBYTES> bytes_{};
};

inline constexpr uint8_t VERSION = 0x01;
// A sealed value of n plaintext bytes is n + OVERHEAD bytes long.
inline constexpr size_t OVERHEAD = 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

// Seals `plain` in the current layout with a fresh random nonce.
std::vector<uint8_t> seal(std::span<const uint8_t> plain, const SealingKey& key);

// Opens `sealed`: as the current layout when it can be one, else (also when its tag fails)
// as the legacy layout. Nothing when neither opens.
std::optional<std::vector<uint8_t>> open(std::span<const uint8_t> sealed, const SealingKey& key);

}  // namespace qel_common::sealed_box
