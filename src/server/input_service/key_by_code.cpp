/*
 * Turns a recorded simulator key code into the key that a release lifts. Codes below
 * KEY_CHAR_CODE_BASE are looked up in a map built from KEY_CODES, and a miss gives no key. Codes
 * from the base up are characters and always give a Layout key, with U+0000 in place of a value
 * that is no character. The map is the only shared state, and it is not changed once built.
 */
#include "src/server/input_service/key_by_code.h"

#include <unordered_map>
#include <utility>

namespace libtessavar::server::input_service {
namespace {

using tavolin::KeyKind;

// Not the key kinds' own order: codes 1 and 45 both give Alt, and Command, Super, Windows,
// VolumeUp, VolumeDown and Mute have no code.
// clang-format off
constexpr std::pair<uint32_t, KeyKind> KEY_CODES[] = {
    {1, KeyKind::Alt}, {2, KeyKind::Backspace}, {3, KeyKind::CapsLock}, {4, KeyKind::Control},
    {5, KeyKind::Delete}, {6, KeyKind::DownArrow}, {7, KeyKind::End}, {8, KeyKind::Escape},
    {9, KeyKind::F1}, {10, KeyKind::F10}, {11, KeyKind::F11}, {12, KeyKind::F12},
    {13, KeyKind::F2}, {14, KeyKind::F3}, {15, KeyKind::F4}, {16, KeyKind::F5},
    {17, KeyKind::F6}, {18, KeyKind::F7}, {19, KeyKind::F8}, {20, KeyKind::F9},
    {21, KeyKind::Home}, {22, KeyKind::LeftArrow}, {23, KeyKind::Meta}, {24, KeyKind::Option},
    {25, KeyKind::PageDown}, {26, KeyKind::PageUp}, {27, KeyKind::Return},
    {28, KeyKind::RightArrow}, {29, KeyKind::Shift}, {30, KeyKind::Space}, {31, KeyKind::Tab},
    {32, KeyKind::UpArrow}, {33, KeyKind::Numpad0}, {34, KeyKind::Numpad1},
    {35, KeyKind::Numpad2}, {36, KeyKind::Numpad3}, {37, KeyKind::Numpad4},
    {38, KeyKind::Numpad5}, {39, KeyKind::Numpad6}, {40, KeyKind::Numpad7},
    {41, KeyKind::Numpad8}, {42, KeyKind::Numpad9}, {43, KeyKind::Cancel}, {44, KeyKind::Clear},
    {45, KeyKind::Alt}, {46, KeyKind::Pause}, {47, KeyKind::Kana}, {48, KeyKind::Hangul},
    {49, KeyKind::Junja}, {50, KeyKind::Final}, {51, KeyKind::Hanja}, {52, KeyKind::Kanji},
    {53, KeyKind::Convert}, {54, KeyKind::Select}, {55, KeyKind::Print}, {56, KeyKind::Execute},
    {57, KeyKind::Snapshot}, {58, KeyKind::Insert}, {59, KeyKind::Help}, {60, KeyKind::Sleep},
    {61, KeyKind::Separator}, {62, KeyKind::Scroll}, {63, KeyKind::NumLock}, {64, KeyKind::RWin},
    {65, KeyKind::Apps}, {66, KeyKind::Multiply}, {67, KeyKind::Add}, {68, KeyKind::Subtract},
    {69, KeyKind::Decimal}, {70, KeyKind::Divide}, {71, KeyKind::Equals},
    {72, KeyKind::NumpadEnter}, {73, KeyKind::RightShift}, {74, KeyKind::RightControl},
    {75, KeyKind::RightAlt},
};
// clang-format on

bool is_unicode_scalar(uint32_t value) {
  // Surrogates, 0xD800 to 0xDFFF, lie inside the numeric range but are not characters, so the
  // upper limit alone is not enough.
  return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

}  // namespace

std::optional<tavolin::Key> key_by_code(uint32_t code) {
  // Built once, never freed: release tasks may still look keys up while the process exits.
  static const auto& KEY_BY_CODE =
      *new std::unordered_map<uint32_t, KeyKind>(std::begin(KEY_CODES), std::end(KEY_CODES));
  // A lookup that never inserts keeps the shared map unchanged, so threads can read it together
  // without a lock; the language makes its first construction thread-safe. Codes 0 and 76 miss,
  // while 1 and 45 both find Alt.
  auto found = KEY_BY_CODE.find(code);
  if (found == KEY_BY_CODE.end()) return std::nullopt;
  return tavolin::Key(found->second);
}

// Code 9998 still goes to the table and finds nothing; 9999 is already a character, U+0000; 10064
// gives 65, 'A'.
std::optional<tavolin::Key> key_for_simulator_code(uint64_t code) {
  // The narrowing loses nothing here, as the code is below 9999.
  if (code < KEY_CHAR_CODE_BASE) return key_by_code(static_cast<uint32_t>(code));
  // Subtracting in 64 bits before narrowing cannot go below zero after the check above. A code of
  // 9999 + 2^32 + 0x41 comes out as 0x41.
  const auto value = static_cast<uint32_t>(code - KEY_CHAR_CODE_BASE);  // modulo 2^32
  return tavolin::Key::layout(is_unicode_scalar(value) ? char32_t(value) : U'\0');
}

}  // namespace libtessavar::server::input_service
