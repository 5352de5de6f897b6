// Byte strings as hexadecimal text, for the diagnostic tool's input and output and for tests
// that state protocol bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::hex {

// Two lower-case digits per byte, nothing between them.
std::string encode(std::span<const uint8_t> bytes);

// Pairs of digits of either case; spaces between pairs are allowed. Nothing for any other
// character or an odd digit count.
std::optional<std::vector<uint8_t>> decode(std::string_view text);

}  // namespace qel_common::hex
