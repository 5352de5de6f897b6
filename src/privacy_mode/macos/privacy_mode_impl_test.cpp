/*
 * Drives the macOS back end and the native blackout module together on a simulated platform,
 * comparing the recorded owner with what happened to the machine. The number of event taps shows
 * whether input is blocked, and the display's state shows whether the blackout holds. The native
 * module keeps one state for the whole process, so each test has to leave it off or its tap would
 * carry over into the next.
 */
#include "src/privacy_mode/macos/privacy_mode_impl.h"

#include <gtest/gtest.h>

#include "libs/hostos/testing/simulated_platform.h"
#include "src/privacy_mode/native_blackout.h"

namespace libtessavar::privacy_mode::macos {
namespace {

// A refusal or failure counts as not owning, and the value is read only after success.
bool owns(const qel_common::Result<bool>& turned_on) { return turned_on && *turned_on; }

// On the main thread of a fresh simulated machine with one display; leaves the module off.
class PrivacyModeImplTest : public ::testing::Test {
 protected:
  PrivacyModeImplTest() {
    platform_.displays().add_display({1, "UUID-A", 4});
    platform_.pump();
  }
  // This body runs before the members are destroyed, so the simulated platform is still there for
  // the native call.
  ~PrivacyModeImplTest() override { MacSetPrivacyMode(false); }

  bool blacked_out() { return platform_.displays().is_black(1); }
  size_t taps() { return platform_.events().taps().size(); }

  // Declared before `impl_` so that it is destroyed after it: the back end's destructor calls the
  // native module, which needs the platform.
  hostos::testing::SimulatedPlatform platform_;
  PrivacyModeImpl impl_{PRIVACY_MODE_IMPL};
};

TEST_F(PrivacyModeImplTest, OneOwnerAtATime) {
  EXPECT_EQ(impl_.get_impl_key(), "privacy_mode_impl_macos");
  EXPECT_FALSE(impl_.boolean_query());
  EXPECT_TRUE(impl_.init());

  EXPECT_TRUE(owns(impl_.turn_on_privacy(7)));
  EXPECT_EQ(impl_.pre_conn_id(), 7);
  EXPECT_TRUE(blacked_out());
  EXPECT_TRUE(owns(impl_.turn_on_privacy(7)));  // again: no second tap or blackout
  EXPECT_EQ(taps(), 1u);
  EXPECT_EQ(platform_.displays().loads(1).size(), 1u);

  EXPECT_EQ(impl_.turn_on_privacy(8).error().message(), "Privacy occupied by another one.");
  // Connection 0 gets no special treatment when turning on while another connection owns the mode.
  EXPECT_EQ(impl_.turn_on_privacy(0).error().message(), "Privacy occupied by another one.");
  EXPECT_EQ(impl_.turn_off_privacy(8, std::nullopt).error().message(),
            "Failed to turn off privacy mode that belongs to someone else.");
  EXPECT_TRUE(blacked_out());
  EXPECT_EQ(impl_.pre_conn_id(), 7);

  EXPECT_TRUE(impl_.turn_off_privacy(7, PrivacyModeState::OffByPeer));
  EXPECT_EQ(impl_.pre_conn_id(), 0);
  EXPECT_FALSE(blacked_out());
  EXPECT_EQ(taps(), 0u);
  EXPECT_TRUE(impl_.turn_off_privacy(9, std::nullopt));  // free: anyone may, nothing to do
}

TEST_F(PrivacyModeImplTest, ConnectionZero_TurnsOffWhoeverOwns_AndTurnsOnNothingWhileFree) {
  // The answer is yes although nothing was turned on, so the tap count and the display are checked
  // too.
  EXPECT_TRUE(owns(impl_.turn_on_privacy(0)));
  EXPECT_EQ(taps(), 0u);
  EXPECT_FALSE(blacked_out());

  ASSERT_TRUE(owns(impl_.turn_on_privacy(7)));
  EXPECT_TRUE(impl_.turn_off_privacy(0, std::nullopt));
  EXPECT_EQ(impl_.pre_conn_id(), 0);
  EXPECT_FALSE(blacked_out());
}

TEST_F(PrivacyModeImplTest, FailedTurnOn_LeavesNoOwner) {
  // The tap is set up before any display is touched, so this failure ends the turn-on with no
  // tables to restore.
  platform_.events().fail_tap_creation(true);
  EXPECT_EQ(impl_.turn_on_privacy(7).error().message(), "Failed to turn on privacy mode");
  EXPECT_EQ(impl_.pre_conn_id(), 0);
}

TEST_F(PrivacyModeImplTest, FailedTurnOff_KeepsTheOwner) {
  ASSERT_TRUE(owns(impl_.turn_on_privacy(7)));
  // The failure is armed after the turn-on so that it strikes when the saved tables are loaded
  // back. The tap is removed before that step, hence no taps although the turn-off reports
  // failure.
  platform_.displays().fail_set(1, 1001, hostos::sim::FailWhen::OtherTables);
  EXPECT_EQ(impl_.turn_off_privacy(7, std::nullopt).error().message(),
            "Failed to turn off privacy mode");
  EXPECT_EQ(impl_.pre_conn_id(), 7);
  EXPECT_EQ(taps(), 0u);  // the native module is off all the same
}

// The native module can end privacy mode on its own (a display it cannot black out was
// plugged in); the owner asking again must get privacy mode back, not just a "yes".
TEST_F(PrivacyModeImplTest, StaleOwnerAskingAgain_TurnsTheNativeModuleOnAgain) {
  ASSERT_TRUE(owns(impl_.turn_on_privacy(7)));
  // Display 2 has no UUID, so its tables cannot be saved under a key and the module queues its own
  // shutdown, which the next pump runs.
  platform_.displays().add_display({2, std::nullopt, 4});
  platform_.pump();
  ASSERT_EQ(platform_.system_log().count("Executing deferred privacy mode shutdown"), 1u);
  EXPECT_EQ(taps(), 0u);
  // The module does not tell the back end, which still names connection 7 as owner while nothing
  // is blocked.
  EXPECT_EQ(impl_.pre_conn_id(), 7);

  // Turning on fails if an online display has no UUID, so this one has to go first.
  platform_.displays().remove_display(2);
  platform_.pump();
  EXPECT_TRUE(owns(impl_.turn_on_privacy(7)));
  EXPECT_EQ(taps(), 1u);
  EXPECT_TRUE(blacked_out());

  // Ends the blackout behind the back end's back, then makes the renewed request fail: the stale
  // owner must be dropped, not kept.
  ASSERT_TRUE(MacSetPrivacyMode(false));
  platform_.events().fail_tap_creation(true);
  EXPECT_EQ(impl_.turn_on_privacy(7).error().message(), "Failed to turn on privacy mode");
  EXPECT_EQ(impl_.pre_conn_id(), 0);
}

TEST_F(PrivacyModeImplTest, ClearAndDrop_TurnPrivacyModeOff) {
  ASSERT_TRUE(owns(impl_.turn_on_privacy(7)));
  impl_.clear();
  EXPECT_EQ(impl_.pre_conn_id(), 0);
  EXPECT_EQ(taps(), 0u);
  {
    // Ownership is recorded per object while the native module is shared, so connection 3 can take
    // it here once `impl_` has been cleared.
    PrivacyModeImpl dropped(PRIVACY_MODE_IMPL);
    ASSERT_TRUE(owns(dropped.turn_on_privacy(3)));
  }
  EXPECT_EQ(taps(), 0u);
  EXPECT_FALSE(blacked_out());
}

}  // namespace
}  // namespace libtessavar::privacy_mode::macos
