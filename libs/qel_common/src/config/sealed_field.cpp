/*
 * Seals secret fields for storage, and reuses the text already stored when it still opens to the
 * same value.
 */
#include "libs/qel_common/src/config/sealed_field.h"

#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/password_security.h"
#include "libs/qel_common/src/utf8.h"

namespace qel_common::config {

std::string seal_field(std::string_view field, std::string_view plain, size_t max_len) {
  std::string sealed = password_security::encrypt_str_or_original(plain, max_len);
  // An empty result for a non-empty value is the sign that it was dropped; an empty value passes
  // without an error.
  if (sealed.empty() && !plain.empty()) {
    QEL_ERROR("qel_common::config",
              "Value of {} is too long to store ({} characters, limit {}); it is stored empty",
              field, utf8::count_chars(plain), max_len);
  }
  return sealed;
}

std::string keep_encrypted_storage_if_plaintext_unchanged(std::string_view field,
                                                          std::string_view plain,
                                                          std::string_view stored) {
  auto opened = password_security::decrypt_str_or_original(stored);
  // Matching text is not enough: a stored value that was not sealed goes on to seal_field even
  // when equal to plain.
  if (opened.unsealed && opened.text == plain) return std::string(stored);
  return seal_field(field, plain, MAX_SEALED_FIELD_CHARS);
}

}  // namespace qel_common::config
