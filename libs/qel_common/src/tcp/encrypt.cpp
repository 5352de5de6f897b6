/*
 * Payloads are sealed and opened with libsodium under nonces built from a counter that goes up
 * before each use. seal and dec move separate counters, so calls in either direction must follow
 * the order of the frames on the connection. A move hands over the key and both counters, then
 * clears the key in the source.
 */
#include "libs/qel_common/src/tcp/encrypt.h"

#include <sodium.h>

#include "libs/qel_common/src/sodium_init.h"

namespace qel_common::tcp {

// The header states these sizes itself, without sodium.h. The key and nonce arrays and the sealed
// buffer depend on them, so a mismatch must stop the build.
static_assert(KEY_BYTES == crypto_secretbox_KEYBYTES);
static_assert(NONCE_BYTES == crypto_secretbox_NONCEBYTES);
static_assert(TAG_BYTES == crypto_secretbox_MACBYTES);

Encrypt::Encrypt(const Key& key, uint64_t send_counter, uint64_t receive_counter)
    : key_(key), send_counter_(send_counter), receive_counter_(receive_counter) {
  ensure_sodium();
}

Encrypt::Encrypt(Encrypt&& other) noexcept
    : key_(other.key_),
      send_counter_(other.send_counter_),
      receive_counter_(other.receive_counter_) {
  other.wipe();
}

Encrypt& Encrypt::operator=(Encrypt&& other) noexcept {
  // Without this test a self-assignment would wipe the key still in use.
  if (this != &other) {
    key_ = other.key_;
    send_counter_ = other.send_counter_;
    receive_counter_ = other.receive_counter_;
    other.wipe();
  }
  return *this;
}

Encrypt::~Encrypt() { wipe(); }

// sodium_memzero is not optimised away, as a plain memset on a dying object could be.
void Encrypt::wipe() { sodium_memzero(key_.data(), key_.size()); }

Encrypt::Nonce Encrypt::nonce(uint64_t counter) {
  Nonce nonce{};
  // Lowest byte first: counter 258 gives 2, 1 and then zeros.
  for (size_t i = 0; i < 8; ++i) nonce[i] = static_cast<uint8_t>(counter >> (8 * i));
  return nonce;
}

std::vector<uint8_t> Encrypt::seal(std::span<const uint8_t> payload) {
  const Nonce n = nonce(++send_counter_);
  std::vector<uint8_t> sealed(payload.size() + TAG_BYTES);
  crypto_secretbox_easy(sealed.data(), payload.data(), payload.size(), n.data(), key_.data());
  return sealed;
}

Result<void> Encrypt::dec(std::vector<uint8_t>& frame) {
  if (frame.size() <= 1) return {};
  const Nonce n = nonce(++receive_counter_);
  if (frame.size() < TAG_BYTES) return Error(DECRYPTION_ERROR_TEXT);
  // In place: libsodium checks the tag before it writes anything, so a frame that fails to
  // open keeps its bytes.
  if (crypto_secretbox_open_easy(frame.data(), frame.data(), frame.size(), n.data(), key_.data()) !=
      0) {
    return Error(DECRYPTION_ERROR_TEXT);
  }
  // The plaintext now sits at the front, 16 bytes shorter: an 18-byte frame becomes 2 bytes.
  frame.resize(frame.size() - TAG_BYTES);
  return {};
}

}  // namespace qel_common::tcp
