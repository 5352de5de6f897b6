/*
 * Checks the simulated keyboard sources through the global keyboard_layouts() accessor while a
 * SimulatedPlatform is in scope, and uses platform.layouts() to set the slots and count unreleased
 * handles. The tests cover the default sources, a table of dead-key sequences, and slots that are
 * empty or lack layout data. A shared helper feeds key codes through translate with one state
 * variable, which is what lets a dead key affect the code after it.
 */
#include "libs/hostos/sim/keyboard_layouts_sim.h"

#include <gtest/gtest.h>

#include <vector>

#include "libs/hostos/testing/simulated_platform.h"

namespace hostos::sim {
namespace {

// Translates `codes` in a row with one dead-key state, as a caller building a key map does.
std::vector<std::u16string> translate_row(InputSourceRef source, std::vector<uint16_t> codes,
                                          uint32_t options = 0) {
  // Starts at zero on each call, so an accent left pending at the end of one row does not leak
  // into the next.
  uint32_t dead_key_state = 0;
  std::vector<std::u16string> texts;
  for (uint16_t code : codes) {
    std::u16string text;
    EXPECT_EQ(keyboard_layouts().translate(source, code, KEY_ACTION_DISPLAY, 0,
                                           keyboard_layouts().keyboard_type(), options,
                                           dead_key_state, 4, text),
              TRANSLATE_SUCCESS);
    texts.push_back(text);
  }
  return texts;
}

TEST(SimKeyboardLayouts, StartsWithTheUsLayoutInEverySlot) {
  testing::SimulatedPlatform platform;
  for (auto copy : {&KeyboardLayouts::copy_current_keyboard_source,
                    &KeyboardLayouts::copy_current_keyboard_layout_source,
                    &KeyboardLayouts::copy_current_ascii_capable_layout_source}) {
    auto source = (keyboard_layouts().*copy)();
    ASSERT_TRUE(source);
    EXPECT_EQ(keyboard_layouts().source_id(*source), "com.apple.keylayout.US");
    EXPECT_TRUE(keyboard_layouts().has_key_layout(*source));
    // In the US layout key 39 is an ordinary apostrophe, so the e after it stays plain.
    EXPECT_EQ(translate_row(*source, {0, 39, 14, 6}),
              (std::vector<std::u16string>{u"a", u"'", u"e", u"z"}));
    keyboard_layouts().release(*source);
  }
  EXPECT_EQ(platform.layouts().unreleased_sources(), 0u);
}

TEST(SimKeyboardLayouts, DeadKey_ComposesWithTheNextKey) {
  testing::SimulatedPlatform platform;
  platform.layouts().use(SimInputSource::dead_key_test());
  auto source = keyboard_layouts().copy_current_keyboard_source();
  ASSERT_TRUE(source);
  struct Case {
    const char* name;
    std::vector<uint16_t> codes;
    uint32_t options;
    std::vector<std::u16string> texts;
  };
  // Codes 39, 14, 11 and 0 are the dead key, e, b and a. Each code has one expected text, which is
  // empty for a dead key that has just become pending.
  const Case cases[] = {
      {"with a vowel", {39, 14}, 0, {u"", u"\u00E9"}},
      {"with a consonant", {39, 11}, 0, {u"", u"\u00B4b"}},
      {"twice", {39, 39}, 0, {u"", u"\u00B4"}},
      {"state cleared after use", {39, 0, 0}, 0, {u"", u"\u00E1", u"a"}},
      {"without dead keys", {39, 14}, TRANSLATE_NO_DEAD_KEYS, {u"\u00B4", u"e"}},
      {"y and z swapped", {6, 16}, 0, {u"y", u"z"}},
      {"a key the layout lacks", {39, 120}, 0, {u"", u"\u00B4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(translate_row(*source, c.codes, c.options), c.texts);
  }
  keyboard_layouts().release(*source);
}

TEST(SimKeyboardLayouts, MissingSourcesAndLayoutData) {
  testing::SimulatedPlatform platform;
  platform.layouts().set_current_sources(std::nullopt, SimInputSource{"no.layout", std::nullopt},
                                         SimInputSource::us());
  EXPECT_FALSE(keyboard_layouts().copy_current_keyboard_source());
  auto bare = keyboard_layouts().copy_current_keyboard_layout_source();
  ASSERT_TRUE(bare);
  EXPECT_FALSE(keyboard_layouts().has_key_layout(*bare));
  uint32_t state = 0;
  std::u16string text;
  // The error comes from the absent layout, not from the handle, which is valid and still has to
  // be released below.
  EXPECT_EQ(keyboard_layouts().translate(*bare, 0, KEY_ACTION_DISPLAY, 0, 0, 0, state, 4, text),
            TRANSLATE_PARAM_ERROR);
  // Only the bare handle is outstanding: copying the empty keyboard slot put nothing in the table.
  EXPECT_EQ(platform.layouts().unreleased_sources(), 1u);
  keyboard_layouts().release(*bare);
  EXPECT_EQ(platform.layouts().unreleased_sources(), 0u);
}

}  // namespace
}  // namespace hostos::sim
