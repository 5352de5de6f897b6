/*
 * Turns secrets into sealed text and back. Both directions meet in symmetric_crypt, which takes
 * its key material from get_uuid; the functions around it add or strip the prefix and the base64.
 * Whether a text counts as sealed is judged by its form alone, so a value sealed on another
 * machine passes through unchanged both ways.
 */
#include "libs/qel_common/src/password_security.h"

#include <algorithm>

#include "libs/qel_common/src/base64.h"
#include "libs/qel_common/src/config/key_pair.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/machine_uid.h"
#include "libs/qel_common/src/sealed_box.h"
#include "libs/qel_common/src/utf8.h"

namespace qel_common::password_security {
namespace {

constexpr std::string_view LOG_TARGET = "qel_common::password_security";
constexpr std::string_view SEALED_PREFIX = "00";

bool same_bytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  // The form with both end iterators also compares lengths, so spans of different sizes are
  // unequal and nothing is read past the shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::optional<std::vector<uint8_t>> decode_prefixed(std::string_view text,
                                                    std::string_view prefix) {
  if (text.size() <= 2 || !text.starts_with(prefix)) return std::nullopt;
  return base64::decode(text.substr(prefix.size()));
}

}  // namespace

std::optional<std::vector<uint8_t>> symmetric_crypt(std::span<const uint8_t> data, bool encrypt) {
  std::vector<uint8_t> material = get_uuid();
  sealed_box::SealingKey key(material);
  if (encrypt) return sealed_box::seal(data, key);
  if (auto plain = sealed_box::open(data, key)) return plain;

  // A value sealed while the machine uid could not be read was sealed under the device
  // public key; only KEY_PAIR_CACHE is locked here, never a record lock (callers may hold one).
  auto public_key = config::cached_or_stored_public_key();
  // When get_uuid itself fell back to the public key, the attempt above has already used these
  // bytes, and a second one could not end differently.
  if (!public_key || same_bytes(*public_key, material)) return std::nullopt;
  sealed_box::SealingKey fallback(*public_key);
  return sealed_box::open(data, fallback);
}

bool looks_sealed(std::string_view text) {
  auto decoded = decode_prefixed(text, SEALED_PREFIX);
  return decoded && decoded->size() > 15;
}

std::string encrypt_str_or_original(std::string_view text, size_t max_len) {
  // Tested before the length limit, so a sealed value of more than max_len characters is kept and
  // not emptied.
  if (looks_sealed(text)) {
    QEL_ERROR(LOG_TARGET, "Duplicate encryption!");
    return std::string(text);
  }
  if (text.empty()) return "";
  if (utf8::count_chars(text) > max_len) return "";
  auto sealed =
      symmetric_crypt(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), true);
  return std::string(SEALED_PREFIX) + base64::encode(*sealed);
}

Decrypted decrypt_str_or_original(std::string_view text) {
  if (auto plain = unseal_prefixed(text, SEALED_PREFIX)) return {std::move(*plain), true, false};
  // A text of sealed form that did not open gets no renew flag, as it is not a plain value to be
  // sealed.
  bool renew = !text.empty() && !looks_sealed(text);
  return {std::string(text), false, renew};
}

std::optional<std::string> unseal_prefixed(std::string_view text, std::string_view prefix) {
  auto decoded = decode_prefixed(text, prefix);
  if (!decoded) return std::nullopt;
  auto plain = symmetric_crypt(*decoded, false);
  if (!plain) return std::nullopt;
  return utf8::to_lossy(
      std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
}

}  // namespace qel_common::password_security
