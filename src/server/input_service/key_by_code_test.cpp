/*
 * Pins down both halves of the code mapping: the table, name by name from code 1, and the
 * character codes at the edges of the Unicode range. A change to the table's order or to the base
 * shows up here.
 */
#include "src/server/input_service/key_by_code.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace libtessavar::server::input_service {
namespace {

using tavolin::Key;

TEST(KeyByCode, CodesOneToSeventyFiveInOrder) {
  // Code 1 is the first name; 45 is Alt a second time.
  std::istringstream names(
      "Alt Backspace CapsLock Control Delete DownArrow End Escape F1 F10 F11 F12 F2 F3 F4 F5 F6 "
      "F7 F8 F9 Home LeftArrow Meta Option PageDown PageUp Return RightArrow Shift Space Tab "
      "UpArrow Numpad0 Numpad1 Numpad2 Numpad3 Numpad4 Numpad5 Numpad6 Numpad7 Numpad8 Numpad9 "
      "Cancel Clear Alt Pause Kana Hangul Junja Final Hanja Kanji Convert Select Print Execute "
      "Snapshot Insert Help Sleep Separator Scroll NumLock RWin Apps Multiply Add Subtract "
      "Decimal Divide Equals NumpadEnter RightShift RightControl RightAlt");
  // Raised before each lookup, so the first name is checked against code 1 and the final value is
  // the number of names.
  uint32_t code = 0;
  std::string name;
  while (names >> name) {
    ++code;
    SCOPED_TRACE(code);
    auto key = key_by_code(code);
    ASSERT_TRUE(key);
    EXPECT_EQ(tavolin::debug_text(*key), name);
  }
  // Catches a name dropped from the end of the list, which the loop alone would not notice.
  EXPECT_EQ(code, 75u);
}

// The cases sit on either side of each boundary: 9998 and 9999 for the base, 0xD7FF and 0xD800 for
// the surrogates, 0x10FFFF and 0x110000 for the end of Unicode.
TEST(KeyForSimulatorCode, TableCodesAndCharacters) {
  struct Case {
    uint64_t code;
    std::optional<Key> key;
  };
  const Case cases[] = {
      {0, std::nullopt},
      {45, Key(tavolin::KeyKind::Alt)},
      {76, std::nullopt},
      {5000, std::nullopt},
      {9998, std::nullopt},
      {9999, Key::layout(U'\0')},
      {10064, Key::layout(U'A')},
      {9999 + 0xD7FF, Key::layout(char32_t{0xD7FF})},
      {9999 + 0xD800, Key::layout(U'\0')},  // a surrogate is no character
      {9999 + 0xDFFF, Key::layout(U'\0')},
      {9999 + 0x10FFFF, Key::layout(char32_t{0x10FFFF})},
      {9999 + 0x110000, Key::layout(U'\0')},
      {9999 + (uint64_t{1} << 32) + 0x41, Key::layout(U'A')},  // taken modulo 2^32
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(key_for_simulator_code(c.code), c.key);
  }
}

}  // namespace
}  // namespace libtessavar::server::input_service
