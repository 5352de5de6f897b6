#include "libs/qel_common/src/base64.h"

#include <sodium.h>

namespace qel_common::base64 {

std::string encode(std::span<const uint8_t> bytes) {
  constexpr int VARIANT = sodium_base64_VARIANT_ORIGINAL;
  // The encoded length counts the terminating NUL, which the text does not keep.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), VARIANT), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), VARIANT);
  text.resize(text.size() - 1);
  return text;
}

std::optional<std::vector<uint8_t>> decode(std::string_view text) {
  // Four characters give at most three bytes, so this bounds the output by the input.
  std::vector<uint8_t> bytes(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace qel_common::base64
