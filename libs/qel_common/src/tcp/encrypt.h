// Per-connection encryption of frame payloads with libsodium's secret box (XSalsa20-Poly1305):
// one key for both directions and a message counter per direction, from which both ends form
// each nonce, so no nonce travels. Owned by one stream of either kind; the key is wiped when
// the stream lets it go.
//
// Kept as peers speak it, weaknesses included: the two directions count from the same start
// under one key, frames of 0 or 1 bytes pass unopened and unauthenticated, and a frame that
// fails to open still advances the receive counter.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "libs/qel_common/src/error.h"

namespace qel_common::tcp {

inline constexpr size_t KEY_BYTES = 32;
inline constexpr size_t NONCE_BYTES = 24;
inline constexpr size_t TAG_BYTES = 16;
inline constexpr char DECRYPTION_ERROR_TEXT[] = "decryption error";

class Encrypt {
 public:
  using Key = std::array<uint8_t, KEY_BYTES>;
  using Nonce = std::array<uint8_t, NONCE_BYTES>;

  // Both ends must start from the same counter values; nothing sends them.
  explicit Encrypt(const Key& key, uint64_t send_counter = 0, uint64_t receive_counter = 0);
  Encrypt(Encrypt&& other) noexcept;
  Encrypt& operator=(Encrypt&& other) noexcept;
  Encrypt(const Encrypt&) = delete;
  Encrypt& operator=(const Encrypt&) = delete;
  ~Encrypt();

  // The payload sealed under the next send nonce: the 16-byte tag, then the ciphertext. The
  // empty payload is sealed too.
  std::vector<uint8_t> seal(std::span<const uint8_t> payload);
  // Opens a received frame in place. Frames of 0 or 1 bytes stay as they are and use no
  // nonce; any other advances the receive counter, and on "decryption error" keeps its bytes.
  [[nodiscard]] Result<void> dec(std::vector<uint8_t>& frame);

  uint64_t send_counter() const { return send_counter_; }
  uint64_t receive_counter() const { return receive_counter_; }

  // The counter as 8 little-endian bytes, then 16 zero bytes.
  static Nonce nonce(uint64_t counter);

 private:
  void wipe();

  Key key_;
  uint64_t send_counter_;
  uint64_t receive_counter_;
};

}  // namespace qel_common::tcp
