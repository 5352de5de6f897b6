/*
 * Finds a key's macOS code by using its kind as an index into a fixed table, while a key that
 * carries a code skips the table.
 */
#include "libs/moskin/src/keycodes/macos.h"

#include <array>

namespace moskin::keycodes::macos {
namespace {

// Marks a named key without a code. Zero could not do so, being a real code (kind 76), which is
// why the table holds signed numbers.
constexpr int16_t NO = -1;

// By named-key number.
// clang-format off
constexpr std::array<int16_t, moskin::InputKey::KEY_CODE> CODES = {
    58, 61, 51, 57, 59, 62, 117, 125, 119, 53, 122, 109,    // 0
    103, 111, 105, 107, 113, 106, 64, 79, 80, 90, NO, NO,   // 12
    NO, NO, 120, 99, 118, 96, 97, 98, 100, 101, 115, 123,   // 24
    55, 54, 121, 116, 36, 124, 56, 60, 49, 48, 126, NO,     // 36
    NO, NO, 71, 50, 18, 19, 20, 21, 23, 22, 26, 28,         // 48
    25, 29, 27, 24, 12, 13, 14, 15, 17, 16, 32, 34,         // 60
    31, 35, 33, 30, 0, 1, 2, 3, 5, 4, 38, 40,               // 72
    37, 41, 39, 42, 10, 94, 93, NO, 6, 7, 8, 9,             // 84
    11, 45, 46, 43, 47, 44, 114, 76, 78, 69, 67, 75,        // 96
    65, 81, 95, 82, 83, 84, 85, 86, 87, 88, 89, 91,         // 108
    92, 72, 73, 74, 104, 102, NO, NO, NO, 63, 110, NO,      // 120
    NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO,         // 132
    NO,                                                     // 144
};
// clang-format on

}  // namespace

std::optional<uint16_t> code_from_key(const moskin::InputKey& key) {
  if (key.kind() == moskin::InputKey::KEY_CODE) return key.carried_code();
  // The range test has to come first: the table ends just before `KEY_CODE`, so a higher kind,
  // such as a raw key's, would index past it.
  if (key.kind() > moskin::InputKey::KEY_CODE || CODES[key.kind()] == NO) return std::nullopt;
  return static_cast<uint16_t>(CODES[key.kind()]);
}

}  // namespace moskin::keycodes::macos
