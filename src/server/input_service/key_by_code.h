// The simulator key codes the wider input service records pressed keys under, and the keys
// they stand for when a stuck key is released.
#pragma once

#include <cstdint>
#include <optional>

#include "libs/tavolin/src/key.h"

namespace libtessavar::server::input_service {

// Codes from here up stand for the character whose Unicode scalar value is code minus this.
inline constexpr uint64_t KEY_CHAR_CODE_BASE = 9999;

// The key of a code below KEY_CHAR_CODE_BASE; none for a code outside the table.
std::optional<tavolin::Key> key_by_code(uint32_t code);

// Any simulator key code: the table's key, or Layout of the code's character (U+0000 when the
// code names no Unicode scalar value).
std::optional<tavolin::Key> key_for_simulator_code(uint64_t code);

}  // namespace libtessavar::server::input_service
