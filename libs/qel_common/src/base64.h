// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) as the stored secrets use
// it. Decoding is strict: the whole text must be canonical padded base64, nothing is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::base64 {

std::string encode(std::span<const uint8_t> bytes);

// The decoded bytes, or nothing when the text is not strictly valid. "" decodes to no bytes.
std::optional<std::vector<uint8_t>> decode(std::string_view text);

}  // namespace qel_common::base64
