/*
 * Exercises the process-wide voice-call device choice and the audio restart request it raises. A
 * table drives the choice from one held state to another and compares the held value, the flag and
 * the log after each step. Further tests cover the log record's details, the getter's copy and
 * repeated requests.
 */
#include "src/server/audio_service/audio_service.h"

#include <gtest/gtest.h>

#include "libs/qel_common/src/log/testing/capture.h"

namespace libtessavar::server::audio_service {
namespace {

using qel_common::log::testing::CaptureLog;

constexpr char kRestartLine[] = "restart the audio service, freezing now...";

// Depends on no earlier test having left a choice behind in the process.
TEST(VoiceCallInputDevice, AtStart_NoneIsHeld) {
  EXPECT_EQ(get_voice_call_input_device(), std::nullopt);
}

TEST(VoiceCallInputDevice, Transitions_RequestTheRestartOnlyOnAChange) {
  // `held` is the choice before the step, `device` and `replace` are the arguments under test, and
  // `restart` tells whether the step must raise the flag and log.
  struct Row {
    const char* name;
    std::optional<std::string> held;
    std::optional<std::string> device;
    bool replace;
    std::optional<std::string> held_after;
    bool restart;
  };
  const Row rows[] = {
      {"same text", "A", "A", true, "A", false},
      {"none over none", std::nullopt, std::nullopt, true, std::nullopt, false},
      {"other text", "A", "B", true, "B", true},
      {"none over a device clears it", "A", std::nullopt, true, std::nullopt, true},
      {"empty text over none is a device", std::nullopt, "", true, "", true},
      {"none over empty text", "", std::nullopt, true, std::nullopt, true},
      {"no replace keeps a held device", "A", "B", false, "A", false},
      {"no replace keeps a held empty text", "", "B", false, "", false},
      {"no replace sets when none is held", std::nullopt, "B", false, "B", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Replacing unconditionally puts the row's starting choice in place whatever the previous row
    // left. This may itself request a restart, so the flag is lowered and the capture begun only
    // afterwards.
    set_voice_call_input_device(row.held, true);
    AUDIO_RESTART_REQUESTED = false;
    CaptureLog capture;

    set_voice_call_input_device(row.device, row.replace);

    EXPECT_EQ(get_voice_call_input_device(), row.held_after);
    EXPECT_EQ(AUDIO_RESTART_REQUESTED.load(), row.restart);
    EXPECT_EQ(capture.count(kRestartLine), row.restart ? 1u : 0u);
    // Counting all records too shows that a step logs nothing besides the restart line.
    EXPECT_EQ(capture.records().size(), row.restart ? 1u : 0u);
  }
}

TEST(VoiceCallInputDevice, RestartLine_HasTheAudioServiceTargetAtInfo) {
  CaptureLog capture;
  // Needs a choice other than "mic" beforehand: setting what is already held logs nothing, and the
  // count below would be 0.
  set_voice_call_input_device("mic", true);
  auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "libtessavar::server::audio_service");
  EXPECT_EQ(records[0].level, qel_common::log::Level::Info);
  EXPECT_EQ(records[0].message, kRestartLine);
}

TEST(VoiceCallInputDevice, Getter_GivesAnIndependentCopy) {
  set_voice_call_input_device("mic", true);
  std::optional<std::string> copy = get_voice_call_input_device();
  // Appending to the returned text would show up in the next read if the getter gave access to the
  // held string.
  copy->append(" changed");
  EXPECT_EQ(get_voice_call_input_device(), "mic");
}

// The flag cannot show a second request, since it is already true, so the two log lines are what
// prove that both calls ran in full.
TEST(RequestAudioRestart, AlreadyRaised_LogsAgainAndStaysRaised) {
  CaptureLog capture;
  request_audio_restart();
  request_audio_restart();
  EXPECT_TRUE(AUDIO_RESTART_REQUESTED.load());
  EXPECT_EQ(capture.count(kRestartLine), 2u);
}

}  // namespace
}  // namespace libtessavar::server::audio_service
