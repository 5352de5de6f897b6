// How the store steps write a secret field of a record: sealed in the "00" form, keeping the
// file's sealed text when it still seals the same value (sealing is randomised, so resealing
// an unchanged value would rewrite it needlessly).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qel_common::config {

// The longest text a record field is sealed for, in characters.
inline constexpr size_t MAX_SEALED_FIELD_CHARS = 128;

// `encrypt_str_or_original(plain, max_len)`. A value dropped for its length is stored empty;
// that is logged as an error naming `field` (never the value), since it is lost at the next
// start.
std::string seal_field(std::string_view field, std::string_view plain, size_t max_len);

// `stored` when it unseals to exactly `plain`, else `plain` sealed afresh (at most
// MAX_SEALED_FIELD_CHARS characters).
std::string keep_encrypted_storage_if_plaintext_unchanged(std::string_view field,
                                                          std::string_view plain,
                                                          std::string_view stored);

}  // namespace qel_common::config
