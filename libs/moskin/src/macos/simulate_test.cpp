#include "libs/moskin/src/macos/simulate.h"

#include <gtest/gtest.h>

#include "libs/hostos/testing/simulated_platform.h"

namespace moskin::macos::simulate {
namespace {

using hostos::EventType;
using moskin::Button;
using moskin::InputEvent;
using moskin::InputKey;

constexpr uint64_t ALL_FLAGS = 0xFFFFFFFFFFFFFFFFull;

class ConvertNativeWithSource : public ::testing::Test {
 protected:
  ConvertNativeWithSource() {
    platform_.events().set_initial_flags(ALL_FLAGS);
    source_ = platform_.events().create_source(hostos::EventSourceState::Private);
  }

  moskin::SimulateResult<hostos::Event> convert(const InputEvent& event) {
    return convert_native_with_source(event, source_);
  }

  hostos::testing::SimulatedPlatform platform_;
  std::shared_ptr<const hostos::EventSource> source_;
};

TEST_F(ConvertNativeWithSource, KeyEvents) {
  struct Case {
    const char* name;
    InputEvent event;
    std::optional<EventType> type;  // none: the conversion fails
    uint16_t code;
    uint64_t flags;
  };
  const Case cases[] = {
      {"raw macOS key down", moskin::KeyDown{InputKey::raw({4, 36})}, EventType::KeyDown, 36,
       ALL_FLAGS},
      {"raw key of another kind", moskin::KeyDown{InputKey::raw({3, 36})}, std::nullopt, 0, 0},
      {"named key down", moskin::KeyDown{InputKey::named(77)}, EventType::KeyDown, 1, ALL_FLAGS},
      {"named key without a code", moskin::KeyUp{InputKey::named(22)}, std::nullopt, 0, 0},
      {"key-up keeps flags for codes outside the workaround", moskin::KeyUp{InputKey::named(77)},
       EventType::KeyUp, 1, ALL_FLAGS},
      {"key-up of an arrow key is masked", moskin::KeyUp{InputKey::named(7)}, EventType::KeyUp, 125,
       0x5F0100},
      {"key-up of a raw key is masked too", moskin::KeyUp{InputKey::raw({4, 114})},
       EventType::KeyUp, 114, 0x3F0100},
      {"carried code", moskin::KeyUp{InputKey::key_code(103)}, EventType::KeyUp, 103, 0x7F0100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto converted = convert(c.event);
    ASSERT_EQ(converted.has_value(), c.type.has_value());
    if (!c.type) continue;
    EXPECT_EQ(converted->type, *c.type);
    EXPECT_EQ(converted->key_code, c.code);
    EXPECT_EQ(converted->flags, c.flags);
    EXPECT_EQ(converted->integer_field(hostos::EventField::SourceStateId),
              static_cast<int64_t>(hostos::EventSourceState::Private));
  }
}

TEST_F(ConvertNativeWithSource, ButtonsActAtThePointersLocation) {
  platform_.events().set_pointer({12.5, -3});
  struct Case {
    InputEvent event;
    EventType type;
    hostos::MouseButton button;
  };
  const Case cases[] = {
      {moskin::ButtonDown{Button::Left}, EventType::LeftMouseDown, hostos::MouseButton::Left},
      {moskin::ButtonUp{Button::Left}, EventType::LeftMouseUp, hostos::MouseButton::Left},
      {moskin::ButtonDown{Button::Right}, EventType::RightMouseDown, hostos::MouseButton::Right},
      {moskin::ButtonUp{Button::Right}, EventType::RightMouseUp, hostos::MouseButton::Right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    auto converted = convert(c.event);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->type, c.type);
    EXPECT_EQ(converted->button, c.button);
    EXPECT_EQ(converted->location, (hostos::Point{12.5, -3}));
  }
  EXPECT_FALSE(convert(moskin::ButtonDown{Button::Middle}));
}

TEST_F(ConvertNativeWithSource, MoveAndWheel) {
  auto moved = convert(moskin::MoveTo{100, -20});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->type, EventType::MouseMoved);
  EXPECT_EQ(moved->location, (hostos::Point{100, -20}));

  // The first wheel is the vertical one.
  auto wheel = convert(moskin::Wheel{-7, INT32_MIN});
  ASSERT_TRUE(wheel);
  EXPECT_EQ(wheel->scroll_unit, hostos::ScrollUnit::Pixel);
  EXPECT_EQ(wheel->wheel_count, 2u);
  EXPECT_EQ(wheel->wheel1, INT32_MIN);
  EXPECT_EQ(wheel->wheel2, -7);

  EXPECT_FALSE(convert(moskin::Wheel{int64_t{INT32_MAX} + 1, 0}));
  EXPECT_FALSE(convert(moskin::Wheel{0, int64_t{INT32_MIN} - 1}));
}

TEST_F(ConvertNativeWithSource, EventThatCannotBeCreatedFails) {
  platform_.events().fail_event_creation(true);
  for (const InputEvent& event :
       {InputEvent{moskin::KeyDown{InputKey::named(0)}}, InputEvent{moskin::ButtonUp{Button::Left}},
        InputEvent{moskin::MoveTo{1, 1}}, InputEvent{moskin::Wheel{}}}) {
    EXPECT_FALSE(convert(event)) << event.index();
  }
}

TEST(WorkaroundFn, MasksKeyUpFlagsByCode) {
  struct Case {
    uint16_t code;
    uint64_t flags;
  };
  const Case cases[] = {
      {64, 0x7F0100},   {96, 0x7F0100},  {101, 0x7F0100}, {103, 0x7F0100}, {104, ALL_FLAGS},
      {110, ALL_FLAGS}, {114, 0x3F0100}, {122, 0x7F0100}, {123, 0x5F0100}, {126, 0x5F0100},
      {127, ALL_FLAGS}, {131, 0x7F0100}, {144, 0x7F0100}, {145, 0x7F0100}, {0, ALL_FLAGS},
  };
  for (const Case& c : cases) {
    hostos::Event event;
    event.flags = ALL_FLAGS;
    EXPECT_EQ(workaround_fn(event, c.code).flags, c.flags) << c.code;
  }
}

}  // namespace
}  // namespace moskin::macos::simulate
