/*
 * Writes each byte as two digits, high half first, with a space before every fourth digit except
 * the first, so none leads or trails.
 */
#include "src/common/fingerprint.h"

namespace libtessavar::common {

std::string pk_to_fingerprint(std::span<const uint8_t> public_key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // For 32 bytes this reserves 80 characters; 79 are used.
  text.reserve(public_key.size() * 2 + public_key.size() / 2);
  size_t position = 0;
  auto append_digit = [&](char digit) {
    if (position != 0 && position % 4 == 0) text.push_back(' ');
    text.push_back(digit);
    ++position;
  };
  for (uint8_t byte : public_key) {
    append_digit(kDigits[byte >> 4]);
    append_digit(kDigits[byte & 0x0f]);
  }
  return text;
}

}  // namespace libtessavar::common
