/*
 * Hashes, seals, opens and checks the stored permanent password. On the way in, a password is
 * hashed with its salt, written as text and sealed; the readers take these layers off in reverse
 * and give up at the first one that does not fit. A "01" text that cannot be opened counts as a
 * plain password for both authentication and validation, whereas a "00" text can also be refused
 * as sealed but unreadable.
 */
#include "libs/qel_common/src/config/permanent_password.h"

#include <sodium.h>

#include <algorithm>

#include "libs/qel_common/src/base64.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/password_security.h"

namespace qel_common::config::permanent_password {
namespace {

constexpr std::string_view LOG_TARGET = "qel_common::config::permanent_password";
constexpr std::string_view HASHED_PREFIX = "01";
// Has two uses: at the start of a storage it marks a sealed plain password, inside an opened "01"
// storage it marks the base64 of h1.
constexpr std::string_view INNER_PREFIX = "00";

}  // namespace

std::optional<H1> h1_of_inner_text(std::string_view inner) {
  if (!inner.starts_with(INNER_PREFIX)) return std::nullopt;
  auto decoded = base64::decode(inner.substr(INNER_PREFIX.size()));
  // The length must be checked before the copy: `h1` has room for exactly 32 bytes, so 33 would
  // overrun it and 31 would leave its last byte unset.
  if (!decoded || decoded->size() != H1().size()) return std::nullopt;
  H1 h1;
  std::copy(decoded->begin(), decoded->end(), h1.begin());
  return h1;
}

H1 compute_permanent_password_h1(std::string_view password, std::string_view salt) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(&state, reinterpret_cast<const uint8_t*>(password.data()),
                            password.size());
  crypto_hash_sha256_update(&state, reinterpret_cast<const uint8_t*>(salt.data()), salt.size());
  H1 h1;
  crypto_hash_sha256_final(&state, h1.data());
  return h1;
}

std::string encode_hashed_storage(std::string_view password, std::string_view salt) {
  auto h1 = compute_permanent_password_h1(password, salt);
  std::string inner = std::string(INNER_PREFIX) + base64::encode(h1);
  auto sealed = password_security::symmetric_crypt(
      std::span(reinterpret_cast<const uint8_t*>(inner.data()), inner.size()), true);
  // Wiping has to wait until here, because sealing reads `inner` through the span. Unlike a plain
  // memset, `sodium_memzero` is not optimised away on buffers about to die.
  sodium_memzero(inner.data(), inner.size());
  sodium_memzero(h1.data(), h1.size());
  return std::string(HASHED_PREFIX) + base64::encode(*sealed);
}

Unsealed decrypt_permanent_password_str_or_original(std::string_view storage) {
  if (auto inner = password_security::unseal_prefixed(storage, HASHED_PREFIX)) {
    return {std::move(*inner), true};
  }
  return {std::string(storage), false};
}

std::optional<H1> decode_permanent_password_h1_from_storage(std::string_view storage) {
  if (!storage.starts_with(HASHED_PREFIX)) return std::nullopt;
  auto inner = decrypt_permanent_password_str_or_original(storage);
  if (!inner.unsealed) return std::nullopt;
  return h1_of_inner_text(inner.text);
}

bool local_permanent_password_storage_is_usable_for_auth(std::string_view storage,
                                                         std::string_view salt) {
  if (storage.empty()) return false;
  if (storage.starts_with(HASHED_PREFIX)) {
    auto inner = decrypt_permanent_password_str_or_original(storage);
    if (inner.unsealed) {
      // A valid hash without a salt is refused without a log line.
      if (h1_of_inner_text(inner.text)) return !salt.empty();
      QEL_ERROR(LOG_TARGET,
                "Permanent password storage looks current but cannot be decoded as a hash");
      return false;
    }
  }
  // Plain passwords may begin with "00" too; `renew` tells them from sealed text that fails to
  // open.
  if (storage.starts_with(INNER_PREFIX)) {
    auto plain = password_security::decrypt_str_or_original(storage);
    // Neither opened nor plain: sealed elsewhere or damaged.
    if (!plain.unsealed && !plain.renew) {
      QEL_ERROR(LOG_TARGET, "Permanent password storage looks encrypted but cannot be decrypted");
      return false;
    }
  }
  return true;
}

}  // namespace qel_common::config::permanent_password

namespace qel_common::config {

Result<void> Config::validate_or_decrypt_permanent_password_storage(Config& record) {
  std::string& storage = record.password;
  if (storage.size() <= 1) return {};
  if (std::string_view(storage).starts_with(permanent_password::INNER_PREFIX)) {
    auto plain = password_security::decrypt_str_or_original(storage);
    if (plain.unsealed) {
      // `storage` refers into `record`, so the caller's record now holds the plain password.
      storage = std::move(plain.text);
      return {};
    }
    if (!plain.renew) return Error("Invalid permanent password encrypted hash storage");
    return {};
  }
  auto inner = permanent_password::decrypt_permanent_password_str_or_original(storage);
  if (!inner.unsealed) return {};
  // Checked before the hash itself, so a storage with both faults reports the missing salt.
  if (record.salt.empty())
    return Error("Permanent password hash storage requires a non-empty salt");
  if (!permanent_password::h1_of_inner_text(inner.text)) {
    return Error("Invalid permanent password encrypted hash storage");
  }
  return {};
}

}  // namespace qel_common::config
