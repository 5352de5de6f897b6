#include "libs/tavolin/src/macos/macos_impl.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "libs/hostos/testing/simulated_platform.h"
#include "libs/qel_common/src/log/testing/capture.h"

namespace tavolin::macos::macos_impl {
namespace {

using hostos::sim::SimInputSource;
using qel_common::log::testing::CaptureLog;

TEST(Tavolin, DoubleClickIntervalFromTheSystem) {
  struct Case {
    std::optional<double> seconds;  // none: the framework has no event class
    uint32_t ms;
    bool logged;
  };
  const Case cases[] = {
      {std::nullopt, 500, false},
      {0.0, 500, false},
      {-1.0, 500, false},
      {0.25, 250, true},
      {0.0009, 0, true},  // greater than 0, yet under a millisecond
      {1e12, std::numeric_limits<uint32_t>::max(), true},
  };
  for (const Case& c : cases) {
    // -99 only labels the case without an interval in a failure message.
    SCOPED_TRACE(c.seconds.value_or(-99));
    hostos::testing::SimulatedPlatform platform;
    platform.gui().set_double_click_interval(c.seconds);
    CaptureLog log;
    Tavolin simulator;
    EXPECT_EQ(simulator.double_click_interval_ms(), c.ms);
    EXPECT_EQ(log.count("double click interval: " + std::to_string(c.ms) + "ms"),
              c.logged ? 1u : 0u);
  }
}

// The "threadsafe" style starts the test binary again for the child, which runs this test from its
// top, so the platform is set to raise there too. The empty pattern accepts whatever the dying
// process prints.
TEST(TavolinDeathTest, FrameworkRaisingEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  hostos::testing::SimulatedPlatform platform;
  platform.gui().raise_on_calls(true);
  EXPECT_DEATH(Tavolin(), "");
}

// The source is made in the constructor, so the failure set between the two temporaries reaches
// only the second. Construction still succeeds then, and callers have to expect a null source.
TEST(Tavolin, EventSourceIsAbsentWhenItCannotBeMade) {
  hostos::testing::SimulatedPlatform platform;
  EXPECT_NE(Tavolin().event_source(), nullptr);
  platform.events().fail_source_creation(hostos::EventSourceState::CombinedSession, true);
  EXPECT_EQ(Tavolin().event_source(), nullptr);
}

// Several kinds share a code: Alt and Option give 0x3A, Clear and NumLock 0x47, and Command, Meta,
// Super and Windows 0x37, while RWin has its own 0x36. Raw passes its number through unchanged, so
// Raw 0xFFFF cannot be told from a key without a code, and Raw 0 is a real code. The two Layout
// rows go through the current layout.
TEST(Tavolin, KeyToKeycode) {
  hostos::testing::SimulatedPlatform platform;
  Tavolin simulator;
  struct Case {
    Key key;
    uint16_t code;
  };
  const Case cases[] = {
      {KeyKind::Alt, 0x3A},         {KeyKind::Option, 0x3A},       {KeyKind::Backspace, 0x33},
      {KeyKind::CapsLock, 0x39},    {KeyKind::Command, 0x37},      {KeyKind::Meta, 0x37},
      {KeyKind::Super, 0x37},       {KeyKind::Windows, 0x37},      {KeyKind::Control, 0x3B},
      {KeyKind::Delete, 0x75},      {KeyKind::DownArrow, 0x7D},    {KeyKind::LeftArrow, 0x7B},
      {KeyKind::RightArrow, 0x7C},  {KeyKind::UpArrow, 0x7E},      {KeyKind::End, 0x77},
      {KeyKind::Home, 0x73},        {KeyKind::PageDown, 0x79},     {KeyKind::PageUp, 0x74},
      {KeyKind::Escape, 0x35},      {KeyKind::F1, 0x7A},           {KeyKind::F2, 0x78},
      {KeyKind::F3, 0x63},          {KeyKind::F4, 0x76},           {KeyKind::F5, 0x60},
      {KeyKind::F6, 0x61},          {KeyKind::F7, 0x62},           {KeyKind::F8, 0x64},
      {KeyKind::F9, 0x65},          {KeyKind::F10, 0x6D},          {KeyKind::F11, 0x67},
      {KeyKind::F12, 0x6F},         {KeyKind::Return, 0x24},       {KeyKind::Shift, 0x38},
      {KeyKind::RightShift, 0x3C},  {KeyKind::Space, 0x31},        {KeyKind::Tab, 0x30},
      {KeyKind::Numpad0, 0x52},     {KeyKind::Numpad1, 0x53},      {KeyKind::Numpad2, 0x54},
      {KeyKind::Numpad3, 0x55},     {KeyKind::Numpad4, 0x56},      {KeyKind::Numpad5, 0x57},
      {KeyKind::Numpad6, 0x58},     {KeyKind::Numpad7, 0x59},      {KeyKind::Numpad8, 0x5B},
      {KeyKind::Numpad9, 0x5C},     {KeyKind::Clear, 0x47},        {KeyKind::NumLock, 0x47},
      {KeyKind::Snapshot, 0x69},    {KeyKind::Help, 0x72},         {KeyKind::VolumeUp, 0x48},
      {KeyKind::VolumeDown, 0x49},  {KeyKind::Mute, 0x4A},         {KeyKind::RWin, 0x36},
      {KeyKind::Multiply, 0x43},    {KeyKind::Add, 0x45},          {KeyKind::Subtract, 0x4E},
      {KeyKind::Decimal, 0x41},     {KeyKind::Divide, 0x4B},       {KeyKind::Equals, 0x51},
      {KeyKind::NumpadEnter, 0x4C}, {KeyKind::RightControl, 0x3E}, {KeyKind::RightAlt, 0x3D},
      {KeyKind::Cancel, 0xFFFF},    {KeyKind::Pause, 0xFFFF},      {KeyKind::Kana, 0xFFFF},
      {KeyKind::Hangul, 0xFFFF},    {KeyKind::Junja, 0xFFFF},      {KeyKind::Final, 0xFFFF},
      {KeyKind::Hanja, 0xFFFF},     {KeyKind::Kanji, 0xFFFF},      {KeyKind::Convert, 0xFFFF},
      {KeyKind::Select, 0xFFFF},    {KeyKind::Print, 0xFFFF},      {KeyKind::Execute, 0xFFFF},
      {KeyKind::Insert, 0xFFFF},    {KeyKind::Sleep, 0xFFFF},      {KeyKind::Separator, 0xFFFF},
      {KeyKind::Scroll, 0xFFFF},    {KeyKind::Apps, 0xFFFF},       {Key::raw(0), 0},
      {Key::raw(0xFFFF), 0xFFFF},   {Key::layout(U'q'), 12},       {Key::layout(U'A'), 0xFFFF},
  };
  // The 84 rows are 80 plain kinds, two Raw keys and two Layout keys; adding or dropping a row
  // changes this number.
  ASSERT_EQ(std::size(cases), 84u);  // every kind without content, once
  for (const Case& c : cases) {
    SCOPED_TRACE(debug_text(c.key));
    EXPECT_EQ(simulator.key_to_keycode(c.key), c.code);
  }
}

// The two lists run in parallel: index 0 is the apostrophe with 39, index 10 is '1' with 18, index
// 58 is 'a' with 0. As 0 is a valid code, -1 stands for none. Capital letters and shifted symbols
// have no code, since the table covers unshifted typing only.
TEST(Tavolin, MapKeyBoardEn) {
  // Every character from ' to z, each with its code or none (-).
  const std::u32string characters =
      U"'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
      U"abcdefghijklmnopqrstuvwxyz";
  const int codes[] = {39, -1, -1, -1, -1, 43, 27, 47, 44, 29, 18, 19, 20, 21, 23, 22, 26,
                       28, 25, -1, 41, -1, 24, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, 33, 42, 30, -1, -1, 50, 0,  11, 8,  2,  14, 3,  5,  4,  34, 38,
                       40, 37, 46, 45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
  // The range runs from 0x27 to 0x7A, which is 84 characters. Both sizes are asserted before the
  // loop, since a shorter code list would be read past its end.
  ASSERT_EQ(characters.size(), 84u);
  ASSERT_EQ(std::size(codes), 84u);
  for (size_t i = 0; i < characters.size(); ++i) {
    SCOPED_TRACE(static_cast<uint32_t>(characters[i]));
    EXPECT_EQ(Tavolin::map_key_board_en(characters[i]),
              codes[i] < 0 ? NO_KEY_CODE : static_cast<uint16_t>(codes[i]));
  }
  // '&' and '{' are the direct neighbours of the range, so they catch a bound that is off by one.
  for (char32_t outside : {U'&', U'{', U'\0', U'é', char32_t{0x10FFFF}}) {
    EXPECT_EQ(Tavolin::map_key_board_en(outside), NO_KEY_CODE);
  }
}

// Members are built in this order: the platform has to exist before the simulator's constructor
// reads from it, and the log capture has to be in place before anything is logged.
class MapKeyBoard : public ::testing::Test {
 protected:
  hostos::testing::SimulatedPlatform platform_;
  CaptureLog log_;
  Tavolin simulator_;
};

// The test layout is in use, yet these 14 characters get their US codes without one translation
// call or a source left held.
TEST_F(MapKeyBoard, DigitsAndSomeSymbolsNeverConsultTheLayout) {
  platform_.layouts().use(SimInputSource::dead_key_test());
  for (char32_t c : std::u32string(U"0123456789-=./")) {
    EXPECT_EQ(simulator_.map_key_board(c), Tavolin::map_key_board_en(c));
  }
  EXPECT_EQ(platform_.layouts().translate_calls(), 0u);
  EXPECT_EQ(platform_.layouts().unreleased_sources(), 0u);
}

TEST_F(MapKeyBoard, TranslatesWithTheCurrentLayoutAndItsDeadKey) {
  platform_.layouts().use(SimInputSource::dead_key_test());
  struct Case {
    char32_t c;
    uint16_t code;
  };
  const Case cases[] = {
      {U'z', 16},
      {U'y', 6},  // places swapped from the US layout
      {U'q', 12},
      // The dead key gives no text; the key after it (k) then gives the accent and its own
      // letter, so the accent maps to that key and k itself falls back to the US table.
      {U'\u00B4', 40},
      {U'k', 40},
      {U'\'', 39},
      {U'A', NO_KEY_CODE},  // neither the layout nor the US table has it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.c));
    EXPECT_EQ(simulator_.map_key_board(c.c), c.code);
  }
  EXPECT_EQ(log_.count("Create keyboard map for org.example.keylayout.DeadKeyTest"), 1u);
  // Building one map takes 128 translation calls. The total stays there after seven lookups, so
  // characters the map lacks do not trigger another build.
  EXPECT_EQ(platform_.layouts().translate_calls(), 128u);
  EXPECT_EQ(platform_.layouts().unreleased_sources(), 0u);
}

// A key whose translation fails is left out of the map. The platform then leaves the text of
// the key before it in place, which must not be taken for this key's character.
TEST_F(MapKeyBoard, KeyWhoseTranslationFails_IsLeftOut) {
  platform_.layouts().use(SimInputSource::dead_key_test());
  platform_.layouts().fail_translate(16, hostos::TRANSLATE_PARAM_ERROR);  // "z" on this layout
  EXPECT_EQ(simulator_.map_key_board(U'r'), 15);  // the key before it keeps its own code
  EXPECT_EQ(simulator_.map_key_board(U'z'), Tavolin::map_key_board_en(U'z'));
  EXPECT_EQ(platform_.layouts().translate_calls(), 128u);
}

// The id alone decides which map answers. In the last step the layout in use has z on 16, but its
// id is the US one, whose map was built by the first lookup, so the answer is 6.
TEST_F(MapKeyBoard, MapIsBuiltOncePerLayoutIdAndNeverRebuilt) {
  EXPECT_EQ(simulator_.map_key_board(U'z'), 6);
  platform_.layouts().use(SimInputSource::dead_key_test());
  EXPECT_EQ(simulator_.map_key_board(U'z'), 16);
  // The US id now stands for another layout; its map stays as first built.
  SimInputSource changed = SimInputSource::dead_key_test();
  changed.id = "com.apple.keylayout.US";
  platform_.layouts().use(changed);
  EXPECT_EQ(simulator_.map_key_board(U'z'), 6);
  EXPECT_EQ(log_.count("Create keyboard map for com.apple.keylayout.US"), 1u);
  EXPECT_EQ(log_.count("Create keyboard map for org.example.keylayout.DeadKeyTest"), 1u);
  // Two builds of 128 calls each; the third lookup adds none.
  EXPECT_EQ(platform_.layouts().translate_calls(), 256u);
}

// Each row puts the test layout where its turn should come, so 16 shows that this source was used
// and 6 that the lookup ended in US codes. Every source obtained has to be released on each path,
// including those passed over and those whose id cannot be read.
TEST_F(MapKeyBoard, SourcesAreTriedInOrderAndThoseWithoutLayoutDataReleased) {
  const SimInputSource no_layout{"org.example.NoLayout", std::nullopt};
  struct Case {
    const char* name;
    std::optional<SimInputSource> keyboard, layout, ascii_capable;
    uint16_t z_code;  // 6 from the US layout or the US table, 16 from the test layout
  };
  const Case cases[] = {
      {"keyboard source first", SimInputSource::dead_key_test(), SimInputSource::us(),
       SimInputSource::us(), 16},
      {"then the layout source", no_layout, SimInputSource::dead_key_test(), SimInputSource::us(),
       16},
      {"then the ASCII-capable one", std::nullopt, no_layout, SimInputSource::dead_key_test(), 16},
      {"none with layout data", no_layout, std::nullopt, no_layout, 6},
      {"source without an id",
       SimInputSource{std::nullopt, hostos::sim::SimKeyLayout::dead_key_test()}, std::nullopt,
       std::nullopt, 6},
      {"id too long to read",
       SimInputSource{std::string(256, 'x'), hostos::sim::SimKeyLayout::dead_key_test()},
       std::nullopt, std::nullopt, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new simulator for each case starts without maps; with a shared one, the map from the first
    // row would answer the later rows that use the same layout id.
    Tavolin simulator;
    platform_.layouts().set_current_sources(c.keyboard, c.layout, c.ascii_capable);
    EXPECT_EQ(simulator.map_key_board(U'z'), c.z_code);
    EXPECT_EQ(platform_.layouts().unreleased_sources(), 0u);
  }
  // An id of 255 bytes still reads.
  Tavolin simulator;
  // Together with the 256-byte row above, this fixes the limit: 255 bytes is the longest id that
  // works.
  platform_.layouts().use({std::string(255, 'x'), hostos::sim::SimKeyLayout::dead_key_test()});
  EXPECT_EQ(simulator.map_key_board(U'z'), 16);
}

// The event starts with flags of its own, so each row shows whether they were replaced or kept.
// Zero flags clear them for code 36 but leave them alone for code 103. The mark and the HID
// location are expected in every case, whatever happens to the flags.
TEST(TavolinPost, FlagsAndMark) {
  struct Case {
    const char* name;
    uint64_t flags;
    bool ignore_flags;
    uint16_t code;
    uint64_t posted_flags;
  };
  constexpr uint64_t OWN = 0x800100;  // what the event was made with
  const Case cases[] = {
      {"flags are put on", 0x20000, false, 36, 0x20000},
      {"even when zero", 0, false, 36, 0},
      {"not when ignored", 0x20000, true, 36, OWN},
      {"code 103 takes non-zero flags", 0x20000, false, 103, 0x20000},
      {"code 103 keeps its own for zero flags", 0, false, 103, OWN},
      {"code 103 ignoring flags", 0x20000, true, 103, OWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a new platform for each case, the list of posted events holds this case's event alone.
    hostos::testing::SimulatedPlatform platform;
    hostos::Event event;
    event.type = hostos::EventType::KeyUp;
    event.flags = OWN;
    Tavolin::post(c.flags, c.ignore_flags, event, c.code);
    auto posted = platform.events().posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].location, hostos::TapLocation::Hid);
    EXPECT_EQ(posted[0].event.flags, c.posted_flags);
    EXPECT_EQ(posted[0].event.integer_field(hostos::EventField::SourceUserData),
              SELF_INJECTED_EVENT_MARK);
  }
}

}  // namespace
}  // namespace tavolin::macos::macos_impl
