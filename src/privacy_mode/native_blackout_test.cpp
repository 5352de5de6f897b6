#include "src/privacy_mode/native_blackout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "libs/hostos/testing/deadlock_watchdog.h"
#include "libs/hostos/testing/simulated_platform.h"

namespace libtessavar::privacy_mode {
namespace {

using hostos::Event;
using hostos::EventField;
using hostos::EventType;
using hostos::GammaTables;
using hostos::sim::FailWhen;
using hostos::sim::SimDisplays;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Every sample of the identity tables is multiplied by top, so ramp(0.9f) and identity(4) compare
// unequal and a test can tell saved tables from profile tables.
GammaTables ramp(float top, uint32_t samples = 4) {
  GammaTables tables = SimDisplays::identity(samples);
  // The list holds pointers so that the scaling changes the tables themselves; a list of the
  // vectors would hold copies.
  for (auto* table : {&tables.red, &tables.green, &tables.blue}) {
    for (float& sample : *table) sample *= top;
  }
  return tables;
}

// All samples of all three colours get the same value, so flat(0.0f) is a fully black start from
// which a test can raise a single sample.
GammaTables flat(float value, uint32_t samples = 4) {
  std::vector<float> table(samples, value);
  return {table, table, table};
}

// Every test runs on the main thread of a fresh simulated machine and leaves the module off.
class NativeBlackout : public ::testing::Test {
 protected:
  // The module is reached through a free function with no handle, so its state would carry over
  // into the next test. This runs even after a failed ASSERT, and platform_ still exists here for
  // the pump to run what is queued.
  void TearDown() override {
    MacSetPrivacyMode(false);
    platform_.pump();
  }

  // A display whose own tables differ from its profile's, so a test can tell which of the two
  // put it back.
  void plug(hostos::DisplayId id, std::optional<std::string> uuid, uint32_t capacity = 4) {
    displays().add_display({id, std::move(uuid), capacity, ramp(0.9f, capacity)});
    displays().set_profile_tables(id, SimDisplays::identity(capacity));
  }
  // Turns on and delivers the notifications of the displays plugged in before.
  bool turn_on() {
    // Pumped first so that no add notification is still pending when the module registers its
    // callback.
    platform_.pump();
    return MacSetPrivacyMode(true);
  }
  bool log_has(const std::string& line) { return platform_.system_log().count(line) > 0; }
  size_t log_count(const std::string& line) { return platform_.system_log().count(line); }

  // Privacy mode has left nothing behind.
  void expect_nothing_installed() {
    // Covers the tap, its run loop source and the display callback. Gamma tables and monitor
    // timers are not looked at, so a test that cares about them checks them itself.
    EXPECT_TRUE(platform_.events().taps().empty());
    EXPECT_EQ(platform_.events().run_loop_sources(), 0u);
    EXPECT_EQ(displays().registered_callbacks(), 0u);
  }

  hostos::sim::SimDisplays& displays() { return platform_.displays(); }
  hostos::sim::SimEvents& events() { return platform_.events(); }

  hostos::testing::SimulatedPlatform platform_;
};

// Turning on must reach every display and install exactly one tap and one callback; a second
// turn-on must succeed without adding another of either.
TEST_F(NativeBlackout, TurnOn_BlacksOutEveryDisplay_AndInstallsOneTap) {
  plug(1, "UUID-A");
  plug(2, "UUID-B", 256);
  ASSERT_TRUE(turn_on());
  EXPECT_TRUE(displays().is_black(1));
  EXPECT_TRUE(displays().is_black(2));
  // The black tables follow each display's own capacity: 256 samples here, against 4 on display 1.
  EXPECT_EQ(displays().tables(2).red.size(), 256u);
  auto taps = events().taps();
  ASSERT_EQ(taps.size(), 1u);
  // The mask picks the event types the tap receives. A type left out of it passes without being
  // offered to the module, as the modifier and tablet cases of the tap test expect.
  EXPECT_EQ(taps[0].event_mask, 0x0E400CFEu);
  // Hardware input enters at the HID location, and head insertion puts this tap ahead of those
  // already there. It has to be an active filter, because a listen-only tap can watch events but
  // not drop them.
  EXPECT_EQ(taps[0].location, hostos::TapLocation::Hid);
  EXPECT_EQ(taps[0].placement, hostos::TapPlacement::HeadInsert);
  EXPECT_EQ(taps[0].options, hostos::TapOptions::ActiveFilter);
  EXPECT_TRUE(taps[0].enabled);
  EXPECT_TRUE(taps[0].on_main_run_loop);
  EXPECT_EQ(displays().registered_callbacks(), 1u);

  EXPECT_TRUE(MacSetPrivacyMode(true));  // again: nothing changes
  EXPECT_EQ(events().taps().size(), 1u);
  EXPECT_EQ(displays().registered_callbacks(), 1u);
}

// The display showed ramp(0.9f) before, so ending at identity means the profile restore ran after
// the saved tables were loaded. The second turn-off finds the module off and must leave the
// restore count at 1.
TEST_F(NativeBlackout, TurnOff_PutsTheTablesBack_ThenTheProfile_AndIsDoneOnce) {
  plug(1, "UUID-A");
  ASSERT_TRUE(turn_on());
  EXPECT_TRUE(MacSetPrivacyMode(false));
  expect_nothing_installed();
  // The saved tables went back first; the profile restore that always follows has the last word.
  EXPECT_EQ(displays().tables(1), SimDisplays::identity(4));
  EXPECT_EQ(displays().colorsync_restores(), 1u);
  EXPECT_TRUE(MacSetPrivacyMode(false));
  EXPECT_EQ(displays().colorsync_restores(), 1u);
}

// Display 1 goes black and display 2 refuses, so the module has to undo display 1. If that works,
// its ramp(0.9f) returns and ColorSync is left alone; if it fails, ColorSync is the fallback and
// display 1 ends at its profile.
TEST_F(NativeBlackout, OneOfTwoDisplaysFailingTheBlackout_RollsBack) {
  struct Case {
    const char* name;
    bool restore_fails;
  };
  for (const Case& c : {Case{"restore works", false}, Case{"restore fails too", true}}) {
    SCOPED_TRACE(c.name);
    // A platform per case keeps failures, counters and log lines out of the next case. Each case
    // has to end with the module off, because its platform is destroyed before TearDown runs.
    hostos::testing::SimulatedPlatform platform;
    platform.displays().add_display({1, "UUID-A", 4, ramp(0.9f)});
    platform.displays().set_profile_tables(1, SimDisplays::identity(4));
    platform.displays().add_display({2, "UUID-B", 4});
    platform.displays().fail_set(2, 1001, FailWhen::ZeroTables);
    // OtherTables leaves writes of black alone, so display 1 still counts as the one success in
    // 1/2 and fails only when its saved tables are written back.
    if (c.restore_fails) platform.displays().fail_set(1, 1004, FailWhen::OtherTables);
    platform.pump();

    EXPECT_FALSE(MacSetPrivacyMode(true));
    auto& log = platform.system_log();
    EXPECT_EQ(log.count("MacSetPrivacyMode: Failed to blackout display (ID: 2, UUID: UUID-B, "
                        "error: 1001)"),
              1u);
    EXPECT_EQ(log.count("MacSetPrivacyMode: Failed to blackout all displays (1/2 succeeded)"), 1u);
    std::string fallback =
        "Some displays failed to restore gamma during cleanup, using "
        "CGDisplayRestoreColorSyncSettings as fallback";
    if (c.restore_fails) {
      EXPECT_EQ(log.count("Failed to restore gamma for display (ID: 1, UUID: UUID-A, error: 1004)"),
                1u);
      EXPECT_EQ(log.count(fallback), 1u);
      EXPECT_EQ(platform.displays().colorsync_restores(), 1u);
      EXPECT_EQ(platform.displays().tables(1), SimDisplays::identity(4));
    } else {
      EXPECT_EQ(log.count(fallback), 0u);
      EXPECT_EQ(platform.displays().colorsync_restores(), 0u);
      EXPECT_EQ(platform.displays().tables(1), ramp(0.9f));  // exactly what it showed before
    }
    EXPECT_TRUE(platform.events().taps().empty());
    EXPECT_EQ(platform.displays().registered_callbacks(), 0u);
    EXPECT_TRUE(MacSetPrivacyMode(false));  // it is off: nothing to do
    // The extra turn-off must not add a restore: the count stays at 1 after the fallback and at 0
    // without it.
    EXPECT_EQ(platform.displays().colorsync_restores(), c.restore_fails ? 1u : 0u);
  }
}

// A missing UUID fails the whole turn-on instead of skipping the display. Display 2 sits between
// two good ones, so the test sees that the one before it is not left black and the one after it is
// not reached.
TEST_F(NativeBlackout, DisplayWithoutUuid_FailsTheTurnOn_BeforeLookingFurther) {
  plug(1, "UUID-A");
  plug(2, std::nullopt);
  plug(3, "UUID-C");
  EXPECT_FALSE(turn_on());
  EXPECT_TRUE(log_has(
      "MacSetPrivacyMode: Failed to get UUID for display 2, privacy mode requires all displays"));
  EXPECT_EQ(displays().tables(1), ramp(0.9f));
  EXPECT_EQ(displays().tables(3), ramp(0.9f));  // never touched
  EXPECT_EQ(displays().colorsync_restores(), 0u);
  expect_nothing_installed();

  // Nothing was kept from the failed attempt: what display 1 shows now is what goes back.
  displays().set_uuid(2, "UUID-B");
  displays().set_tables(1, ramp(0.5f));
  ASSERT_TRUE(MacSetPrivacyMode(true));
  ASSERT_TRUE(MacSetPrivacyMode(false));
  // A stale copy from the failed attempt would show up here as ramp(0.9f). The profile restore at
  // turn-off is not recorded as a load, so the last load is the saved tables.
  EXPECT_EQ(displays().loads(1).back(), ramp(0.5f));
}

// Zero capacity and unreadable tables are logged and passed over at turn-on, which still succeeds
// even when no usable display is left.
TEST_F(NativeBlackout, UnsupportedDisplays_AreSkipped_AndOnlyTheTapMayRemain) {
  struct Case {
    const char* name;
    bool with_good_display;
  };
  for (const Case& c : {Case{"beside a good display", true}, Case{"alone", false}}) {
    SCOPED_TRACE(c.name);
    hostos::testing::SimulatedPlatform platform;
    platform.displays().add_display({1, "UUID-A", 0});
    platform.displays().add_display({2, "UUID-B", 4});
    platform.displays().fail_get(2, 1003);
    if (c.with_good_display) platform.displays().add_display({3, "UUID-C", 4});
    platform.pump();
    EXPECT_TRUE(MacSetPrivacyMode(true));
    auto& log = platform.system_log();
    EXPECT_EQ(log.count("MacSetPrivacyMode: Display 1 (UUID: UUID-A) has zero gamma table "
                        "capacity, not supported"),
              1u);
    EXPECT_EQ(log.count("MacSetPrivacyMode: Failed to get gamma table for display 2 (UUID: "
                        "UUID-B)"),
              1u);
    // Display 2 must stay lit: its tables could not be read, so there would be nothing to put back
    // after a blackout.
    EXPECT_FALSE(platform.displays().is_black(2));
    if (c.with_good_display) {
      EXPECT_TRUE(platform.displays().is_black(3));
    }
    EXPECT_EQ(platform.events().taps().size(), 1u);
    EXPECT_TRUE(MacSetPrivacyMode(false));
  }
}

// An empty display list is not an error. Input is blocked, and the callback is registered so that
// a display plugged in later is still noticed.
TEST_F(NativeBlackout, NoDisplays_TurnsOnWithTheInputBlockAlone) {
  EXPECT_TRUE(turn_on());
  EXPECT_EQ(events().taps().size(), 1u);
  EXPECT_EQ(displays().registered_callbacks(), 1u);
}

// Without a tap, or without the list of online displays, the turn-on must report failure and leave
// display 1 lit, with no tap or callback behind.
TEST_F(NativeBlackout, TurnOnThatCannotStart_ChangesNothing) {
  struct Case {
    const char* name;
    bool tap_fails;
    const char* line;
  };
  const Case cases[] = {
      {"tap creation fails", true,
       "MacSetPrivacyMode: Failed to create CGEventTap; input blocking not enabled."},
      {"display list unreadable", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostos::testing::SimulatedPlatform platform;
    platform.displays().add_display({1, "UUID-A", 4});
    platform.pump();
    if (c.tap_fails) {
      platform.events().fail_tap_creation(true);
    } else {
      platform.displays().fail_online_list(1000);
    }
    EXPECT_FALSE(MacSetPrivacyMode(true));
    // A null line marks the case whose log text is not checked.
    if (c.line) {
      EXPECT_EQ(platform.system_log().count(c.line), 1u);
    }
    EXPECT_FALSE(platform.displays().is_black(1));
    EXPECT_TRUE(platform.events().taps().empty());
    EXPECT_EQ(platform.displays().registered_callbacks(), 0u);
  }
}

// Of the tapped types, an event is swallowed when its source state is 1 and its user data is not
// 100; anything else passes.
TEST_F(NativeBlackout, Tap_SwallowsOnlyUnmarkedHardwareInput) {
  ASSERT_TRUE(turn_on());
  struct Case {
    const char* name;
    EventType type;
    int64_t user_data;
    int64_t state;
    bool passes;
  };
  // User data 99 with state 1 is swallowed, so only the exact mark gets through, while state 0 or
  // -1 passes with no mark at all. The last two rows carry the values of hardware input and still
  // pass, because their types are outside the mask.
  const Case cases[] = {
      {"hardware key", EventType::KeyDown, 0, 1, false},
      {"hardware mouse move", EventType::MouseMoved, 0, 1, false},
      {"hardware scroll", EventType::ScrollWheel, 0, 1, false},
      {"marked, claiming the hardware state", EventType::KeyDown, 100, 1, true},
      {"combined session state", EventType::KeyUp, 0, 0, true},
      {"private state", EventType::LeftMouseDown, 0, -1, true},
      {"other user data", EventType::KeyDown, 99, 1, false},
      {"modifier change, not tapped", EventType::FlagsChanged, 0, 1, true},
      {"tablet, not tapped", EventType::TabletPointer, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one platform and the swallowed list keeps growing, so each case compares
    // with the count just before its own event.
    size_t swallowed = events().swallowed().size();
    Event event;
    event.type = c.type;
    event.set_integer_field(EventField::SourceUserData, c.user_data);
    event.set_integer_field(EventField::SourceStateId, c.state);
    events().inject_hardware(event);
    platform_.pump();
    EXPECT_EQ(events().swallowed().size(), swallowed + (c.passes ? 0 : 1));
  }
}

// macOS switches off a tap that answers too slowly, or on certain user input, and tells its
// callback with a special event. Unless the callback enables the tap again, local input would get
// through for the rest of the session.
TEST_F(NativeBlackout, TapSwitchedOffByTheSystem_IsSwitchedOnAgain) {
  ASSERT_TRUE(turn_on());
  struct Case {
    EventType reason;
    const char* line;
  };
  const Case cases[] = {
      {EventType::TapDisabledByTimeout, "EventTap was disabled by timeout, re-enabling"},
      {EventType::TapDisabledByUserInput, "EventTap was disabled by user input, re-enabling"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    events().disable_taps(c.reason);
    EXPECT_FALSE(events().taps()[0].enabled);
    platform_.pump();
    EXPECT_TRUE(events().taps()[0].enabled);
    EXPECT_EQ(log_count(c.line), 1u);
  }
}

// The new display is blacked out from the main queue rather than at the moment of plugging in, and
// a single monitor timer then watches for the system loading other tables.
TEST_F(NativeBlackout, DisplayPluggedInWhileOn_IsBlackedOut_AndMonitored) {
  plug(1, "UUID-A");
  ASSERT_TRUE(turn_on());
  plug(2, "UUID-B");
  EXPECT_FALSE(displays().is_black(2));  // not before the main queue runs
  platform_.pump();
  EXPECT_TRUE(log_has("Display 2 added during privacy mode, applying blackout"));
  EXPECT_TRUE(displays().is_black(2));
  EXPECT_TRUE(log_has("Starting blackout monitor: after new display added"));
  EXPECT_EQ(platform_.main_queue().timers(), 1u);

  // Unplugged and plugged in again showing other tables: blacked out again, and the tables
  // from before the first blackout are the ones kept.
  displays().remove_display(2);
  platform_.pump();
  EXPECT_TRUE(log_has("Display 2 removed during privacy mode"));
  displays().add_display({2, "UUID-B", 4, flat(0.3f)});
  platform_.pump();
  EXPECT_TRUE(displays().is_black(2));
  EXPECT_TRUE(MacSetPrivacyMode(false));
  // UUID-B was already saved at the first plug-in, so the flat(0.3f) shown at the second must not
  // replace its ramp(0.9f).
  EXPECT_EQ(displays().loads(2).back(), ramp(0.9f));
}

// Once privacy mode is on, a new display that cannot be made black ends it for all displays. This
// is stricter than turn-on, where zero capacity or unreadable tables only skip the display.
TEST_F(NativeBlackout, DisplayPluggedInThatCannotBeBlackedOut_EndsPrivacyModeOnce) {
  struct Case {
    const char* name;
    std::optional<std::string> uuid;
    uint32_t capacity;
    bool get_fails;
    bool set_fails;
    std::string line;
    std::string reason;
  };
  const Case cases[] = {
      {"no UUID", std::nullopt, 4, false, false,
       "Failed to get UUID for newly added display 9, exiting privacy mode",
       "Failed to get UUID for newly added display"},
      {"zero capacity", "UUID-N", 0, false, false,
       "DisplayReconfigurationCallback: Display 9 (UUID: UUID-N) has zero gamma table capacity, "
       "exiting privacy mode",
       "Newly added display has zero gamma table capacity"},
      {"unreadable tables", "UUID-N", 4, true, false,
       "DisplayReconfigurationCallback: Failed to get gamma table for display 9 (UUID: UUID-N), "
       "exiting privacy mode",
       "Failed to get gamma table for newly added display"},
      {"blackout fails", "UUID-N", 4, false, true,
       "DisplayReconfigurationCallback: Failed to blackout display 9 (UUID: UUID-N), exiting "
       "privacy mode",
       "Failed to blackout newly added display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostos::testing::SimulatedPlatform platform;
    platform.displays().add_display({1, "UUID-A", 4, ramp(0.9f)});
    platform.pump();
    ASSERT_TRUE(MacSetPrivacyMode(true));
    platform.displays().add_display({9, c.uuid, c.capacity});
    if (c.get_fails) platform.displays().fail_get(9, 1003);
    if (c.set_fails) platform.displays().fail_set(9, 1001);
    platform.displays().add_display({10, std::nullopt, 4});  // a second request, while pending
    // This one pump delivers both add notifications and also runs the shutdown they queue.
    platform.pump();

    auto& log = platform.system_log();
    EXPECT_EQ(log.count(c.line), 1u);
    EXPECT_EQ(log.count("Privacy mode shutdown requested: " + c.reason), 1u);
    // Counted by prefix because display 10, which has no UUID, would log a reason of its own. In
    // the last three cases that differs from c.reason, so the exact count above would miss a
    // second request.
    auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.starts_with("Privacy mode shutdown requested: ");
                            }),
              1);
    EXPECT_EQ(log.count("Executing deferred privacy mode shutdown"), 1u);
    EXPECT_TRUE(platform.events().taps().empty());
    EXPECT_EQ(platform.displays().registered_callbacks(), 0u);
    EXPECT_EQ(platform.displays().colorsync_restores(), 1u);
    EXPECT_FALSE(platform.displays().is_black(1));
    EXPECT_TRUE(MacSetPrivacyMode(false));  // already off
    EXPECT_EQ(platform.displays().colorsync_restores(), 1u);
  }
}

// Repeated triggers must extend one running monitor rather than start a second, so the timer count
// stays at 1 while the start line is logged twice.
TEST_F(NativeBlackout, Monitor_RunsOneChain_UntilFiveSecondsAfterTheLastTrigger) {
  plug(1, "UUID-A");
  ASSERT_TRUE(turn_on());
  displays().change_mode(1);
  platform_.pump();
  EXPECT_TRUE(log_has("Display 1 mode changed during privacy mode, reapplying blackout"));
  platform_.advance(milliseconds(3000));
  displays().change_mode(1);  // moves the window, queues nothing more
  platform_.pump();
  EXPECT_EQ(log_count("Starting blackout monitor: after display mode change"), 2u);
  EXPECT_EQ(platform_.main_queue().timers(), 1u);
  // The second trigger came at 3000 ms, so the window ends at 8000: 3000 + 4999 = 7999 is still
  // inside it, and one millisecond more closes it. A window that had not moved would have ended at
  // 5000.
  platform_.advance(milliseconds(4999));
  EXPECT_EQ(log_count("Blackout monitoring period ended"), 0u);
  platform_.advance(milliseconds(1));
  EXPECT_EQ(log_count("Blackout monitoring period ended"), 1u);
  EXPECT_EQ(platform_.main_queue().timers(), 0u);
  // Ten more seconds without a second end line show that the chain stopped and did not queue
  // itself again.
  platform_.advance(milliseconds(10000));
  EXPECT_EQ(log_count("Blackout monitoring period ended"), 1u);
}

// The monitor compares samples with 0.01 and acts only on a larger one, so that near-black tables
// do not cause needless reloads.
TEST_F(NativeBlackout, Monitor_PutsBlackBackOnlyAboveTheThreshold) {
  plug(1, "UUID-A");
  plug(2, "UUID-B");
  ASSERT_TRUE(turn_on());
  // Replugging display 2 only serves to start the monitor, which turning on does not do by itself.
  // The checks below look at display 1.
  displays().remove_display(2);
  plug(2, "UUID-B");
  platform_.pump();
  displays().set_tables(1, flat(0.01f));  // exactly the threshold: still counts as black
  platform_.advance(milliseconds(200));
  EXPECT_EQ(log_count("Gamma was restored by system, reapplying blackout"), 0u);
  EXPECT_EQ(displays().tables(1), flat(0.01f));

  GammaTables raised = flat(0.0f);
  // Only the last blue sample is above the threshold, 0.0101 against 0.01, so a check that read
  // just one colour or just the first samples would miss it.
  raised.blue[3] = 0.0101f;
  displays().set_tables(1, raised);
  platform_.advance(milliseconds(200));
  EXPECT_EQ(log_count("Gamma was restored by system, reapplying blackout"), 1u);
  EXPECT_TRUE(displays().is_black(1));
}

// CoreGraphics calls back once before a change, with the begin flag, and again after it. Acting on
// the first call would work on the old configuration, so add and mode-change flags are ignored
// while begin is set. The last two values ask for nothing the module handles.
TEST_F(NativeBlackout, Notifications_ThatAskForNothing_ChangeNothing) {
  plug(1, "UUID-A");
  ASSERT_TRUE(turn_on());
  // Cleared so that the empty log below speaks for these notifications alone.
  platform_.system_log().clear();
  const uint32_t flags[] = {hostos::RECONFIGURATION_BEGIN | hostos::RECONFIGURATION_ADD,
                            hostos::RECONFIGURATION_BEGIN | hostos::RECONFIGURATION_SET_MODE,
                            1u << 8, 0};
  for (uint32_t f : flags) displays().fire_reconfiguration(1, f);
  platform_.pump();
  EXPECT_TRUE(platform_.system_log().lines().empty());
  EXPECT_EQ(platform_.main_queue().timers(), 0u);
}

// A saved display that is gone is skipped and not counted as a failure, so the turn-off still
// returns true.
TEST_F(NativeBlackout, TurnOff_WithADisplayUnplugged_StillRestoresTheProfile) {
  plug(1, "UUID-A");
  plug(2, "UUID-B");
  ASSERT_TRUE(turn_on());
  displays().remove_display(2);
  platform_.pump();
  EXPECT_TRUE(MacSetPrivacyMode(false));
  EXPECT_TRUE(log_has("Display with UUID UUID-B no longer online, skipping gamma restore"));
  EXPECT_EQ(displays().colorsync_restores(), 1u);
  expect_nothing_installed();
}

// False from a turn-off means that a display's tables could not be written back, not that privacy
// mode is still on. The tap and callback go regardless, so local input works again, and the
// profile restore still runs.
TEST_F(NativeBlackout, TurnOff_WhoseRestoreFails_ReportsIt_ButIsOff) {
  plug(1, "UUID-A");
  ASSERT_TRUE(turn_on());
  displays().fail_set(1, 1001, FailWhen::OtherTables);
  EXPECT_FALSE(MacSetPrivacyMode(false));
  expect_nothing_installed();
  EXPECT_EQ(displays().colorsync_restores(), 1u);
  // Setting the success code clears the failure for the steps that follow.
  displays().fail_set(1, hostos::DISPLAY_SUCCESS);
  EXPECT_TRUE(MacSetPrivacyMode(true));  // a fresh start, not "already on"
  EXPECT_EQ(events().taps().size(), 1u);
}

// A caller off the main thread hands its work to the main queue and waits for it. Module work
// that the queue runs first takes the module's lock there: the caller must not hold that lock
// while it waits. Each row puts such work ahead of the caller's hand-off.
TEST_F(NativeBlackout, CallerOffTheMainThread_BehindQueuedModuleWork_DoesNotDeadlock) {
  plug(1, "UUID-A");
  const struct {
    const char* name;
    void (*queue_module_work)(hostos::testing::SimulatedPlatform&);
  } cases[] = {
      {"a display notification queued before the caller",
       [](hostos::testing::SimulatedPlatform& p) { p.displays().change_mode(1); }},
      {"a blackout monitor due before the caller",
       [](hostos::testing::SimulatedPlatform& p) {
         p.displays().change_mode(1);
         p.pump();
         p.monotonic().advance(milliseconds(250));  // due, not yet run
       }},
  };
  for (const auto& c : cases) {
    for (bool on : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (on ? ", turning on" : ", turning off"));
      platform_.advance(seconds(6));  // nothing left of the row before
      ASSERT_TRUE(turn_on());
      c.queue_module_work(platform_);
      if (on) {
        ASSERT_TRUE(MacSetPrivacyMode(false));
      }
      const size_t queued_before = platform_.main_queue().queued();

      hostos::testing::DeadlockWatchdog watchdog("an off-main privacy-mode call", seconds(10));
      std::atomic<bool> done{false};
      bool result = false;
      std::thread caller([&] {
        result = MacSetPrivacyMode(on);
        done = true;
      });
      // The main thread runs nothing until the caller's hand-off is queued behind that work.
      for (int i = 0; i < 10000 && platform_.main_queue().queued() == queued_before; ++i) {
        std::this_thread::sleep_for(milliseconds(1));
      }
      for (int i = 0; i < 10000 && !done; ++i) {
        platform_.pump();
        std::this_thread::sleep_for(milliseconds(1));
      }
      caller.join();
      EXPECT_TRUE(result);
      EXPECT_EQ(events().taps().size(), on ? 1u : 0u);
      EXPECT_EQ(displays().is_black(1), on);
    }
  }
}

}  // namespace
}  // namespace libtessavar::privacy_mode
