/*
 * Checks how simulated events travel past taps: delivered directly, held until the pump,
 * swallowed, or passed by a tap that is off. Most tests install a Filter through install_tap(),
 * send events with inject_hardware(), and then compare the types the filter saw with the delivered
 * and swallowed lists. Since taps act on the main queue, checks made before platform.pump() show
 * what happened inside the call, and checks after it show what the tap decided. The last two tests
 * cover the contents of created events and injected creation failures.
 */
#include "libs/hostos/sim/events_sim.h"

#include <gtest/gtest.h>

#include <vector>

#include "libs/hostos/testing/simulated_platform.h"

namespace hostos::sim {
namespace {

// Bits 10 and 11 select key-down and key-up, so other types pass a tap with this mask unseen.
constexpr uint64_t KEYS_ONLY = (1u << 10) | (1u << 11);

// Swallows key-downs, lets everything else pass, and remembers what it saw.
struct Filter {
  std::vector<EventType> seen;
  // Static because the tap takes a plain function pointer; the Filter travels in the user pointer
  // and must outlive the installed tap. Returning the same event passes it on unchanged.
  static Event* callback(EventType type, Event* event, void* user) {
    static_cast<Filter*>(user)->seen.push_back(type);
    return type == EventType::KeyDown ? nullptr : event;
  }
};

struct InstalledTap {
  TapRef tap;
  RunLoopSourceRef source;
};

// Follows the full set-up: tap, source, main run loop, enable. The source needs an existing tap,
// and without the run-loop step the filter would see nothing.
InstalledTap install_tap(Filter& filter, uint64_t mask = KEYS_ONLY) {
  auto tap = events().create_tap(TapLocation::Hid, TapPlacement::HeadInsert,
                                 TapOptions::ActiveFilter, mask, Filter::callback, &filter);
  // EXPECT is used because ASSERT returns without a value, which does not compile in a function
  // that returns one.
  EXPECT_TRUE(tap.has_value());
  auto source = events().create_run_loop_source(*tap);
  EXPECT_TRUE(source.has_value());
  events().add_to_main_run_loop(*source);
  events().enable_tap(*tap, true);
  return {*tap, *source};
}

// Leaves the source state unset, so inject_hardware() fills in the HID system state.
Event key(EventType type) {
  Event event;
  event.type = type;
  return event;
}

TEST(SimEvents, WithoutATap_EventsAreDeliveredAtOnce) {
  testing::SimulatedPlatform platform;
  platform.events().inject_hardware(key(EventType::KeyDown));
  ASSERT_EQ(platform.events().delivered().size(), 1u);
  // 1 is the number of the HID system state, filled in on injection.
  EXPECT_EQ(platform.events().delivered()[0].integer_field(EventField::SourceStateId), 1);
  EXPECT_TRUE(platform.events().posted().empty());  // hardware input is not posted by code
}

TEST(SimEvents, ATap_SeesEventsOnlyWhenPumped_AndDecidesTheirFate) {
  testing::SimulatedPlatform platform;
  Filter filter;
  install_tap(filter);
  platform.events().inject_hardware(key(EventType::KeyDown));
  platform.events().inject_hardware(key(EventType::KeyUp));
  platform.events().inject_hardware(key(EventType::FlagsChanged));  // not in the mask
  EXPECT_TRUE(filter.seen.empty());
  // The one delivered event is FlagsChanged: outside the mask, it did not wait for the pump as the
  // two key events do.
  EXPECT_EQ(platform.events().delivered().size(), 1u);
  platform.pump();
  EXPECT_EQ(filter.seen, (std::vector<EventType>{EventType::KeyDown, EventType::KeyUp}));
  EXPECT_EQ(platform.events().swallowed().size(), 1u);
  // The pump swallows the key-down and adds the key-up to the FlagsChanged delivered before.
  EXPECT_EQ(platform.events().delivered().size(), 2u);
}

TEST(SimEvents, ATapNotEnabledOrNotOnTheRunLoop_SeesNothing) {
  struct Case {
    const char* name;
    bool enable;
    bool on_run_loop;
  };
  const Case cases[] = {{"disabled", false, true}, {"not on the run loop", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SimulatedPlatform platform;
    Filter filter;
    auto [tap, source] = install_tap(filter);
    // install_tap() leaves the tap fully working, so each case takes away exactly one of the two
    // conditions.
    events().enable_tap(tap, c.enable);
    if (!c.on_run_loop) events().remove_from_main_run_loop(source);
    platform.events().inject_hardware(key(EventType::KeyDown));
    // Pumping makes sure no queued work could still reach the filter; the event itself was
    // delivered during injection.
    platform.pump();
    EXPECT_TRUE(filter.seen.empty());
    EXPECT_EQ(platform.events().delivered().size(), 1u);
  }
}

TEST(SimEvents, DisablingTaps_QueuesTheNotice_AndTheTapStaysOffUntilEnabled) {
  testing::SimulatedPlatform platform;
  Filter filter;
  TapRef tap = install_tap(filter).tap;
  platform.events().disable_taps(EventType::TapDisabledByUserInput);
  EXPECT_FALSE(platform.events().taps()[0].enabled);
  platform.events().inject_hardware(key(EventType::KeyDown));  // passes the disabled tap
  EXPECT_TRUE(filter.seen.empty());
  platform.pump();
  // The notice arrives although KEYS_ONLY does not cover its type, and the key-down is absent
  // because no enabled tap was there to see it.
  EXPECT_EQ(filter.seen, (std::vector<EventType>{EventType::TapDisabledByUserInput}));
  events().enable_tap(tap, true);
  EXPECT_TRUE(platform.events().taps()[0].enabled);
}

TEST(SimEvents, ReleasedTap_GetsNoNoticeQueuedBeforeItsRelease) {
  testing::SimulatedPlatform platform;
  Filter filter;
  auto [tap, source] = install_tap(filter);
  // Queues a notice that is still waiting when the tap is released below; the queued work must
  // then find the tap gone and skip the callback.
  platform.events().disable_taps(EventType::TapDisabledByTimeout);
  events().remove_from_main_run_loop(source);
  events().release_run_loop_source(source);
  events().release_tap(tap);
  platform.pump();
  EXPECT_TRUE(filter.seen.empty());
  EXPECT_TRUE(platform.events().taps().empty());
  // Releasing a tap does not release its source, so both lists are checked.
  EXPECT_EQ(platform.events().run_loop_sources(), 0u);
}

TEST(SimEvents, CreatedEvents_CarryTheirSource_AndPostsAreRecorded) {
  testing::SimulatedPlatform platform;
  platform.events().set_initial_flags(0x100);
  platform.events().set_pointer({12, 34});
  auto source = events().create_source(EventSourceState::CombinedSession);
  ASSERT_TRUE(source);
  auto down = events().create_keyboard_event(source.get(), 0x31, true);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->type, EventType::KeyDown);
  EXPECT_EQ(down->flags, 0x100u);
  // 0 is the number of the combined session state, copied from the source when the event was
  // created.
  EXPECT_EQ(down->integer_field(EventField::SourceStateId), 0);
  // Without a source the event still gets the simulated pointer position.
  EXPECT_EQ(events().create_event(nullptr)->location, (Point{12, 34}));
  // Set before posting, because the recorded event is a copy taken by post(); a later change to
  // this one would not show.
  down->set_integer_field(EventField::SourceUserData, 100);
  events().post(TapLocation::Hid, *down);
  ASSERT_EQ(platform.events().posted().size(), 1u);
  EXPECT_EQ(platform.events().posted()[0].event.integer_field(EventField::SourceUserData), 100);
  EXPECT_EQ(platform.events().posted()[0].event.key_code, 0x31);
}

TEST(SimEvents, InjectedCreationFailures) {
  testing::SimulatedPlatform platform;
  platform.events().fail_source_creation(EventSourceState::HidSystem, true);
  EXPECT_EQ(events().create_source(EventSourceState::HidSystem), nullptr);
  // The failure was set for the HID system state alone, so this state still works.
  EXPECT_NE(events().create_source(EventSourceState::CombinedSession), nullptr);
  platform.events().fail_event_creation(true);
  EXPECT_FALSE(events().create_keyboard_event(nullptr, 1, false));
  EXPECT_FALSE(
      events().create_mouse_event(nullptr, EventType::LeftMouseDown, {}, MouseButton::Left));
  EXPECT_FALSE(events().create_scroll_event(nullptr, ScrollUnit::Pixel, 2, 1, 1));
  platform.events().fail_tap_creation(true);
  // The null user pointer is never used: creation fails before a tap is stored, which the empty
  // list below confirms.
  EXPECT_FALSE(events().create_tap(TapLocation::Hid, TapPlacement::HeadInsert,
                                   TapOptions::ActiveFilter, KEYS_ONLY, Filter::callback, nullptr));
  EXPECT_TRUE(platform.events().taps().empty());
}

}  // namespace
}  // namespace hostos::sim
