/*
 * Checks how options shape the temporary password, how long one stays current, and when hide_cm
 * holds. Most cases put their options into FORCED_OPTIONS, the layer that option reads consult
 * first, while the test of the current password uses set_option. Near misses such as "8" with a
 * leading space or a lower-case "y" show that options are matched exactly.
 */
#include "libs/qel_common/src/config/temporary_password.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/permanent_password_setting.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/config/testing/fake_device.h"

namespace qel_common::password_security {
namespace {

using config::Config;
using config::FORCED_OPTIONS;
using config::PASSWORD_CHARS;
using config::SettingsMap;

bool only_from(std::string_view text, std::string_view chars) {
  // True for an empty text too, so the callers check the length separately.
  return text.find_first_not_of(chars) == std::string_view::npos;
}

class TemporaryPassword : public ::testing::Test {
 protected:
  config::testing::FakeDevice device;
};

TEST_F(TemporaryPassword, LengthAndCharacters_FollowTheOptionsExactly) {
  struct Case {
    std::optional<std::string> length;
    std::optional<std::string> numeric;
    size_t expected_length;
    bool digits;
  };
  // An empty optional leaves the option out of the map, which differs from setting it to an empty
  // text; both end in the default here.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 6, false},
      {"6", "", 6, false},
      {"12", "N", 6, false},
      {" 8", "y", 6, false},
      {"8", "Y", 8, true},
      {"10", std::nullopt, 10, false},
      {"10 ", "Y ", 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length.value_or("(none)") + " / " + c.numeric.value_or("(none)"));
    SettingsMap options;
    if (c.length) options["temporary-password-length"] = *c.length;
    if (c.numeric) options["allow-numeric-one-time-password"] = *c.numeric;
    // Replaces the whole map, so an option set by the previous case does not carry over into one
    // that leaves it out.
    FORCED_OPTIONS.set(options);
    // Passwords are random, so several are drawn to make a stray character outside the expected
    // set more likely to show.
    for (int i = 0; i < 5; ++i) {
      std::string password = get_auto_password();
      EXPECT_EQ(password.size(), c.expected_length);
      EXPECT_TRUE(only_from(password, c.digits ? DIGIT_CHARS : PASSWORD_CHARS)) << password;
    }
  }
}

TEST_F(TemporaryPassword, Current_StaysUntilUpdatedWithTheLengthThenInForce) {
  std::string first = temporary_password();
  EXPECT_EQ(first.size(), 6u);
  // A second read must return the same text: the password is made at the first use and not at each
  // call.
  EXPECT_EQ(temporary_password(), first);

  Config::set_option("temporary-password-length", "10");
  EXPECT_EQ(temporary_password(), first);  // options apply to the next password only
  update_temporary_password();
  std::string second = temporary_password();
  EXPECT_EQ(second.size(), 10u);
  // The lengths, 6 and 10, already differ, so this cannot fail by a chance repeat.
  EXPECT_NE(second, first);
}

TEST_F(TemporaryPassword, HideCm_NeedsAllThreeOptionsExactly) {
  struct Case {
    std::string approve_mode;
    std::string verification_method;
    std::string allow_hide_cm;
    bool expected;
  };
  // The first row meets all three conditions, and each later row breaks exactly one of them.
  const Case cases[] = {
      {"password", "use-permanent-password", "Y", true},
      {"password", "use-both-passwords", "Y", false},
      {"click", "use-permanent-password", "Y", false},
      {"password", "use-permanent-password", "y", false},
      {"password", "use-permanent-password", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.approve_mode + " " + c.verification_method + " " + c.allow_hide_cm);
    FORCED_OPTIONS.set({{"approve-mode", c.approve_mode},
                        {"verification-method", c.verification_method},
                        {"allow-hide-cm", c.allow_hide_cm}});
    EXPECT_EQ(hide_cm(), c.expected);
  }
}

}  // namespace
}  // namespace qel_common::password_security
