/*
 * Runs the service on a simulated platform: a test records a key down, moves the simulated
 * monotonic clock, asks for a release and then pumps the main queue by hand. Nothing is posted
 * before that pump, so queued() tells which keys were chosen for release and posted() tells what
 * the release tasks did with them. The log, the event history and the service's remembered keys
 * last for a whole test. Tests that loop over cases therefore drain the queue in each round, and
 * clear the log where they count its lines.
 */
#include "src/server/input_service/input_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "libs/hostos/testing/override.h"
#include "libs/hostos/testing/simulated_platform.h"
#include "libs/qel_common/src/log/testing/capture.h"

namespace libtessavar::server::input_service {
namespace {

using moskin::moskin::RawKey;
using std::chrono::milliseconds;
using tavolin::macos::macos_impl::SELF_INJECTED_EVENT_MARK;

constexpr uint64_t ALT_CODE = 1;
constexpr uint16_t ALT_KEY_CODE = 0x3A;

// A simulated machine, a log and a service whose simulator is made on first need, as the
// process's own is.
class InputServiceTest : public ::testing::Test {
 protected:
  InputServiceTest() {
    // Posted events must show the flags the simulator put on, not these.
    platform_.events().set_initial_flags(0x100);
  }

  // Releases chosen but not yet run; pump() brings this back to zero.
  size_t queued() { return platform_.main_queue().queued(); }
  // The whole history since the fixture was built, not just the last pump, so looping tests
  // compare sizes or look at back().
  std::vector<hostos::sim::PostedEvent> posted() { return platform_.events().posted(); }

  hostos::testing::SimulatedPlatform platform_;
  qel_common::log::testing::CaptureLog log_;
  // Empty until a release asks for it. It is declared before service_ and so destroyed after it,
  // because the service needs its simulator to outlive it.
  std::unique_ptr<LockedSimulator> simulator_;
  // Builds the simulator only when called. After simulator_.reset() the next call builds a new
  // one, which lets a test change the platform's behaviour first.
  InputService service_{[this]() -> LockedSimulator& {
    if (!simulator_) simulator_ = std::make_unique<LockedSimulator>();
    return *simulator_;
  }};
};

// Each case makes two requests: one with the case's own at_exit, then one at exit that takes
// whatever the first left. Held for 359999 ms the key is skipped and the second request queues it;
// held for 360000 ms the first request queues it and the second finds nothing.
TEST_F(InputServiceTest, ReleaseRuleAtItsEdges) {
  struct Case {
    const char* name;
    milliseconds held;  // negative: the clock reads earlier than the press
    bool at_exit;
    bool released;
  };
  const Case cases[] = {
      {"just under the timeout", milliseconds(KEY_DOWN_TIMEOUT_MS - 1), false, false},
      {"exactly the timeout", milliseconds(KEY_DOWN_TIMEOUT_MS), false, true},
      {"long past it", milliseconds(KEY_DOWN_TIMEOUT_MS * 10), false, true},
      {"clock earlier than the press", milliseconds(-1), false, false},
      {"at exit, just pressed", milliseconds(0), true, true},
      {"at exit, clock earlier", milliseconds(-1), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.record_pressed_key(ALT_CODE, true);
    // A negative step moves the clock back. Cases do not disturb each other, since the press above
    // takes its time from wherever the clock now stands.
    platform_.monotonic().advance(c.held);
    service_.fix_key_down_timeout(c.at_exit);
    EXPECT_EQ(queued(), c.released ? 1u : 0u);
    // Empties the queue so that the next count covers the second request alone.
    platform_.pump();
    // A released key is forgotten; one left alone is still released at exit.
    service_.fix_key_down_timeout(true);
    EXPECT_EQ(queued(), c.released ? 0u : 1u);
    platform_.pump();
  }
  // Six cases with one post each, from either the first or the second request. A key released
  // twice or lost would change the total.
  EXPECT_EQ(posted().size(), std::size(cases));
}

// Checks a simulator release field by field: it is a key-up at the Hid tap, carries the
// self-injected mark, and its source is of the combined session state.
TEST_F(InputServiceTest, PostedReleaseIsAMarkedKeyUpWithTheSimulatorsFlags) {
  service_.record_pressed_key(ALT_CODE, true);
  service_.fix_key_down_timeout(true);
  EXPECT_TRUE(posted().empty());  // only once the main queue runs
  EXPECT_EQ(platform_.pump(), 1u);
  auto events = posted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].location, hostos::TapLocation::Hid);
  EXPECT_EQ(events[0].event.type, hostos::EventType::KeyUp);
  EXPECT_EQ(events[0].event.key_code, ALT_KEY_CODE);
  // The fixture starts events with flags 0x100, so zero here shows that the simulator replaced
  // them.
  EXPECT_EQ(events[0].event.flags, 0u);
  EXPECT_EQ(events[0].event.integer_field(hostos::EventField::SourceUserData),
            SELF_INJECTED_EVENT_MARK);
  EXPECT_EQ(events[0].event.integer_field(hostos::EventField::SourceStateId),
            static_cast<int64_t>(hostos::EventSourceState::CombinedSession));
  EXPECT_EQ(log_.count("Fixed Alt timeout"), 1u);
}

// Follows one code of each kind to its key code and log line. For example 10064 - 9999 = 65, which
// is 'A'; the layout gives no key for it, yet a key-up with code 0xFFFF is still posted and
// logged. Code 5000 lies below the character base and outside the table, so its task does nothing
// visible.
TEST_F(InputServiceTest, ReleaseOfEachKindOfCode) {
  struct Case {
    const char* name;
    uint64_t code;
    std::optional<uint16_t> posted_code;  // none: nothing posted
    const char* logged;                   // null: nothing logged
  };
  const Case cases[] = {
      {"second Alt code", 45, ALT_KEY_CODE, "Fixed Alt timeout"},
      {"character without a key", 10064, 0xFFFF, "Fixed Layout('A') timeout"},
      {"character of the layout", KEY_CHAR_CODE_BASE + 'q', 12, "Fixed Layout('q') timeout"},
      {"surrogate", KEY_CHAR_CODE_BASE + 0xD800, 0xFFFF, "Fixed Layout('\\0') timeout"},
      {"code outside the table", 5000, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.record_pressed_key(c.code, true);
    service_.fix_key_down_timeout(true);
    // Taken after the release is queued but before it runs, so the difference is this case's own
    // event.
    size_t before = posted().size();
    log_.clear();
    platform_.pump();
    auto events = posted();
    ASSERT_EQ(events.size(), before + (c.posted_code ? 1 : 0));
    if (c.posted_code) {
      EXPECT_EQ(events.back().event.key_code, *c.posted_code);
    }
    if (c.logged) {
      EXPECT_EQ(log_.count(c.logged), 1u);
    } else {
      EXPECT_FALSE(log_.contains("Fixed"));
    }
  }
}

// The log line does not depend on the post succeeding: with no source or no event the release is
// still logged as done.
TEST_F(InputServiceTest, NothingPostedYetStillLoggedWithoutSourceOrEvent) {
  struct Case {
    const char* name;
    bool no_source;
  };
  for (const Case& c : {Case{"no event source", true}, Case{"event not created", false}}) {
    SCOPED_TRACE(c.name);
    // Drops the simulator of the previous round, so that this round's is built while its own
    // failure is in force.
    simulator_.reset();
    // Both settings are written in each round, which also switches off the failure of the round
    // before.
    platform_.events().fail_source_creation(hostos::EventSourceState::CombinedSession, c.no_source);
    platform_.events().fail_event_creation(!c.no_source);
    log_.clear();
    service_.record_pressed_key(ALT_CODE, true);
    service_.fix_key_down_timeout(true);
    platform_.pump();
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(log_.count("Fixed Alt timeout"), 1u);
  }
}

// Raw keys go through simulate_'s stored injection instead of the simulator, so they carry no
// self-injected mark and write no "Fixed" line.
TEST_F(InputServiceTest, RawKeysAreReleasedThroughTheStoredInjectionUnmarked) {
  const RawKey mac_key{moskin::moskin::RAW_KEY_KIND_MACOS, 36};
  // Without an injection nothing is posted.
  service_.record_pressed_key(mac_key, true);
  // The task is queued and runs even though there is nowhere to post, and the key is used up by
  // it; hence the second press below.
  service_.fix_key_down_timeout(true);
  EXPECT_EQ(platform_.pump(), 1u);
  EXPECT_TRUE(posted().empty());

  auto source = platform_.events().create_source(hostos::EventSourceState::Private);
  // Session differs from the default Hid location, so the check below can tell that the stored
  // value was used.
  service_.set_input_injection(InputInjection{source, hostos::TapLocation::Session});
  service_.record_pressed_key(mac_key, true);
  service_.record_pressed_key(RawKey{3, 36}, true);  // not a macOS code: cannot be simulated
  service_.fix_key_down_timeout(true);
  // Both keys get a task, but only the macOS one leads to an event.
  EXPECT_EQ(platform_.pump(), 2u);
  auto events = posted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].location, hostos::TapLocation::Session);
  EXPECT_EQ(events[0].event.type, hostos::EventType::KeyUp);
  EXPECT_EQ(events[0].event.key_code, 36);
  EXPECT_NE(events[0].event.integer_field(hostos::EventField::SourceUserData),
            SELF_INJECTED_EVENT_MARK);
  EXPECT_FALSE(log_.contains("Fixed"));
}

// An at-exit release takes any remembered key whatever its age, so an empty queue proves that
// nothing is remembered.
TEST_F(InputServiceTest, KeyRecordedUpIsForgotten) {
  service_.record_pressed_key(ALT_CODE, true);
  service_.record_pressed_key(ALT_CODE, false);
  service_.record_pressed_key(RawKey{4, 1}, false);  // never down: nothing to forget
  service_.fix_key_down_timeout(true);
  EXPECT_EQ(queued(), 0u);
}

// Presses a key again from inside the release, between the copy of the pressed keys and the
// removal of the released one, as another thread could.
class PressingClock : public hostos::MonotonicClock {
 public:
  explicit PressingClock(hostos::testing::FakeMonotonicClock& base) : base_(base) {}
  time_point now() override {
    // The callback is taken out before it runs, because recording a key reads this clock again and
    // would otherwise call it without end. It also enters the service, so the caller must not hold
    // the lock on the pressed keys while reading the time.
    if (auto press = std::exchange(press_, nullptr)) {
      base_.advance(milliseconds(1));
      press();
    }
    return base_.now();
  }
  std::function<void()> press_;

 private:
  hostos::testing::FakeMonotonicClock& base_;
};

// With the first press at 0, the release begins at 360000 and the second press lands at 360001.
// The old press is released, but its removal must leave the newer time in place; removing by key
// alone would lose the second press.
TEST_F(InputServiceTest, KeyPressedAgainDuringAReleaseStaysRecorded) {
  auto clock = std::make_unique<PressingClock>(platform_.monotonic());
  // Kept because the pointer is moved away on the next line, while press_ has to be set later.
  PressingClock& pressing = *clock;
  hostos::testing::Override<hostos::MonotonicClock> use_clock(std::move(clock));

  // Recorded while press_ is still empty, so this reading of the clock triggers nothing.
  service_.record_pressed_key(ALT_CODE, true);
  platform_.monotonic().advance(milliseconds(KEY_DOWN_TIMEOUT_MS));
  pressing.press_ = [this] { service_.record_pressed_key(ALT_CODE, true); };
  service_.fix_key_down_timeout(false);
  platform_.pump();
  ASSERT_EQ(posted().size(), 1u);

  // The new press is young, so only the at-exit release takes it.
  service_.fix_key_down_timeout(false);
  EXPECT_EQ(queued(), 0u);
  service_.fix_key_down_timeout(true);
  EXPECT_EQ(queued(), 1u);
}

// The second half presses a key after the first call, so there is something to release, and shows
// that the later call neither queues nor logs.
TEST_F(InputServiceTest, AtExitReleasesEverythingOnceAndLogsOnce) {
  service_.record_pressed_key(ALT_CODE, true);
  service_.record_pressed_key(KEY_CHAR_CODE_BASE + 'q', true);
  service_.fix_key_down_timeout_at_exit();
  EXPECT_EQ(log_.count("fix_key_down_timeout_at_exit"), 1u);
  EXPECT_EQ(platform_.pump(), 2u);
  EXPECT_EQ(posted().size(), 2u);

  service_.record_pressed_key(ALT_CODE, true);
  log_.clear();
  service_.fix_key_down_timeout_at_exit();
  EXPECT_EQ(queued(), 0u);
  EXPECT_TRUE(log_.messages().empty());
}

// Eight threads compete for the single at-exit release. The log count matters as well as the
// queue, since a second pass that found the key already forgotten would queue nothing.
TEST_F(InputServiceTest, RacingAtExitCallsReleaseOnce) {
  service_.record_pressed_key(ALT_CODE, true);
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([this] { service_.fix_key_down_timeout_at_exit(); });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(queued(), 1u);
  EXPECT_EQ(log_.count("fix_key_down_timeout_at_exit"), 1u);
  platform_.pump();
}

}  // namespace
}  // namespace libtessavar::server::input_service
