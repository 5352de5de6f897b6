/*
 * Converts between 16 UUID bytes and text, and makes new random UUIDs. `parse` strips the outer
 * form and passes the rest to `parse_hyphenated` or straight to `from_digits`, where the digits
 * are finally checked.
 */
#include "src/common/uuid.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace libtessavar::common {
namespace {

constexpr size_t kHyphenatedLength = 36;
constexpr size_t kSimpleLength = 32;

// Indexes into the 36-character text, used for both reading and writing.
bool is_hyphen_position(size_t index) {
  return index == 8 || index == 13 || index == 18 || index == 23;
}

std::optional<uint8_t> hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return std::nullopt;
}

// `digits` holds exactly 32 hexadecimal digits.
std::optional<Uuid> from_digits(std::string_view digits) {
  Uuid uuid;
  for (size_t i = 0; i < uuid.bytes.size(); ++i) {
    std::optional<uint8_t> high = hex_value(digits[2 * i]);
    std::optional<uint8_t> low = hex_value(digits[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    // The digits '6' and '7' give 0x67.
    uuid.bytes[i] = static_cast<uint8_t>(*high << 4 | *low);
  }
  return uuid;
}

std::optional<Uuid> parse_hyphenated(std::string_view text) {
  if (text.size() != kHyphenatedLength) return std::nullopt;
  std::string digits;
  digits.reserve(kSimpleLength);
  for (size_t i = 0; i < text.size(); ++i) {
    // Hyphens must stand at the four positions and nowhere else, which leaves exactly the 32
    // characters `from_digits` needs.
    if (is_hyphen_position(i) != (text[i] == '-')) return std::nullopt;
    if (!is_hyphen_position(i)) digits.push_back(text[i]);
  }
  return from_digits(digits);
}

}  // namespace

Uuid Uuid::new_v4() {
  Uuid uuid;
  // A session id without fresh randomness would be guessable: no fallback.
  if (RAND_bytes(uuid.bytes.data(), static_cast<int>(uuid.bytes.size())) != 1) std::abort();
  // Only the high digit changes: 0xAB becomes 0x4B.
  uuid.bytes[6] = static_cast<uint8_t>((uuid.bytes[6] & 0x0f) | 0x40);  // version 4
  // Sets the top two bits to 10, so 0xFF becomes 0xBF and the digit is 8, 9, a or b.
  uuid.bytes[8] = static_cast<uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() == kSimpleLength) return from_digits(text);
  // The prefix must be lowercase, and only the hyphenated form may follow it.
  if (text.starts_with("urn:uuid:")) return parse_hyphenated(text.substr(9));
  if (text.starts_with('{') && text.ends_with('}') && text.size() == kHyphenatedLength + 2) {
    return parse_hyphenated(text.substr(1, kHyphenatedLength));
  }
  return parse_hyphenated(text);
}

std::string Uuid::to_string() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(kHyphenatedLength);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The length written so far is the index of the next character: after four bytes it is 8, so a
    // hyphen comes first.
    if (is_hyphen_position(text.size())) text.push_back('-');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return text;
}

}  // namespace libtessavar::common
