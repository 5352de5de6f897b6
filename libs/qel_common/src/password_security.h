// Sealing of the secrets kept in the configuration files. A sealed value is a secret box under
// a key made from the machine's identity (get_uuid), so a file is only readable on the
// machine that wrote it; its text form is "00" followed by base64. Unsealing never reports an
// error: a value that does not open is handed back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::password_security {

// Seals (`encrypt` true; never fails) or unseals `data`. Unsealing tries the machine key,
// then the device public key when that differs from it; nothing when neither opens.
std::optional<std::vector<uint8_t>> symmetric_crypt(std::span<const uint8_t> data, bool encrypt);

// True when the text has the "00" form of a sealed value: longer than 2 bytes, "00", then
// strict base64 of more than 15 bytes (at least a whole authentication tag).
bool looks_sealed(std::string_view text);

// The "00" form of `text`; the text unchanged when it already looks sealed (logged as an
// error) or is empty; the empty text when it has more than `max_len` characters.
std::string encrypt_str_or_original(std::string_view text, size_t max_len);

struct Decrypted {
  std::string text;
  bool unsealed;  // the text was a sealed value and opened
  bool renew;     // a plain value that the next store should seal
};

// The unsealed text of a "00" form, or the text unchanged. Bytes that are not UTF-8 become
// U+FFFD.
Decrypted decrypt_str_or_original(std::string_view text);

// The unsealed text when `text` is longer than 2 bytes, begins with `prefix` (2 characters)
// and the rest is strict base64 of a value that opens; shared by the "00" and "01" forms.
std::optional<std::string> unseal_prefixed(std::string_view text, std::string_view prefix);

}  // namespace qel_common::password_security
