/*
 * Guards the tables behind the key and button names, the debug text of keys, and the shape of the
 * table of escaped ranges. The name tests pin chosen positions and then check that names and
 * values map back to each other, as stored or sent numbers depend on that order. The debug text
 * cases go through the plain kinds, the short escapes, and characters on both sides of the line
 * between printed and escaped.
 */
#include "libs/tavolin/src/key.h"

#include <gtest/gtest.h>

#include "libs/tavolin/src/escaped_chars.h"

namespace tavolin {
namespace {

// The round trip alone would still pass if the enum and the name table were reordered together;
// fixed numbers catch that. The samples sit mostly at the edges of groups, such as 9, 10, 12 and
// 13 around F1, F10, F12 and F2.
TEST(KeyKind, NamesFollowTheFixedOrder) {
  struct Case {
    int index;
    std::string_view name;
  };
  const Case cases[] = {{0, "Alt"},       {3, "Command"}, {9, "F1"},         {10, "F10"},
                        {12, "F12"},      {13, "F2"},     {20, "F9"},        {23, "Meta"},
                        {24, "Option"},   {31, "Super"},  {34, "Windows"},   {35, "Numpad0"},
                        {44, "Numpad9"},  {45, "Cancel"}, {62, "Separator"}, {63, "VolumeUp"},
                        {79, "RightAlt"}, {80, "Layout"}, {81, "Raw"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(key_kind_name(static_cast<KeyKind>(c.index)), c.name);
    EXPECT_EQ(key_kind_from_name(c.name), static_cast<KeyKind>(c.index));
  }
}

TEST(KeyKind, EveryNameMapsBackToItsKind) {
  for (int i = 0; i < KEY_KIND_COUNT; ++i) {
    const auto kind = static_cast<KeyKind>(i);
    EXPECT_EQ(key_kind_from_name(key_kind_name(kind)), kind) << i;
  }
  // The lookup takes whole names only: wrong case, an F key that is not in the table and a
  // trailing space are all refused.
  for (std::string_view name : {"alt", "ALT", "", "F13", "Alt "}) {
    EXPECT_EQ(key_kind_from_name(name), std::nullopt) << name;
  }
}

// The names are repeated here in full, so a change to the order on either side fails.
TEST(MouseButton, NamesFollowTheFixedOrder) {
  const std::string_view names[] = {"Left",     "Middle",     "Right",      "Back",       "Forward",
                                    "ScrollUp", "ScrollDown", "ScrollLeft", "ScrollRight"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(mouse_button_name(static_cast<MouseButton>(i)), names[i]);
    EXPECT_EQ(mouse_button_from_name(names[i]), static_cast<MouseButton>(i));
  }
  EXPECT_EQ(mouse_button_from_name("left"), std::nullopt);
}

// The escapes are doubled in the expected text because they are C++ literals: the tab case expects
// a backslash and a t, not a tab.
TEST(Key, DebugText) {
  struct Case {
    Key key;
    std::string text;
  };
  const Case cases[] = {
      {KeyKind::Return, "Return"},
      {KeyKind::F10, "F10"},
      {Key::raw(36), "Raw(36)"},
      {Key::raw(65535), "Raw(65535)"},
      {Key::layout(U'a'), "Layout('a')"},
      {Key::layout(U' '), "Layout(' ')"},
      {Key::layout(U'\''), "Layout('\\'')"},
      {Key::layout(U'\\'), "Layout('\\\\')"},
      {Key::layout(U'"'), "Layout('\"')"},  // a double quote stays as it is
      {Key::layout(U'\t'), "Layout('\\t')"},
      {Key::layout(U'\r'), "Layout('\\r')"},
      {Key::layout(U'\n'), "Layout('\\n')"},
      {Key::layout(U'\0'), "Layout('\\0')"},
      {Key::layout(U'\xE9'), "Layout('\xC3\xA9')"},             // é
      {Key::layout(U'\x1F600'), "Layout('\xF0\x9F\x98\x80')"},  // an emoji prints
      {Key::layout(U'\x1B'), "Layout('\\u{1b}')"},              // control
      {Key::layout(U'\x7F'), "Layout('\\u{7f}')"},              // control
      {Key::layout(U'\xA0'), "Layout('\\u{a0}')"},              // a space other than U+0020
      {Key::layout(U'\x2028'), "Layout('\\u{2028}')"},          // line separator
      {Key::layout(U'\x200B'), "Layout('\\u{200b}')"},          // format character
      {Key::layout(U'\x301'), "Layout('\\u{301}')"},            // combining acute accent
      {Key::layout(U'\x903'), "Layout('\\u{903}')"},            // spacing combining mark
      {Key::layout(U'\xE000'), "Layout('\\u{e000}')"},          // private use
      {Key::layout(U'\x378'), "Layout('\\u{378}')"},            // unassigned
      {Key::layout(U'\x10FFFF'), "Layout('\\u{10ffff}')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(debug_text(c.key), c.text);
  }
}

// The binary search in is_escaped_in_char_literal looks at a single range, which is right only if
// the ranges are in order and do not overlap.
TEST(EscapedChars, TableIsSortedDisjointAndMerged) {
  // Without this an empty table would pass, as the loop would have nothing to check.
  ASSERT_FALSE(ESCAPED_CHAR_RANGES.empty());
  for (size_t i = 0; i < ESCAPED_CHAR_RANGES.size(); ++i) {
    EXPECT_LE(ESCAPED_CHAR_RANGES[i].first, ESCAPED_CHAR_RANGES[i].last) << i;
    if (i > 0) {
      // The 1 added demands a gap: a range ending at 0x1F followed by one starting at 0x20 fails,
      // since the two should be a single range.
      EXPECT_GT(ESCAPED_CHAR_RANGES[i].first, ESCAPED_CHAR_RANGES[i - 1].last + 1) << i;
    }
  }
}

}  // namespace
}  // namespace tavolin
