/*
 * Checks what the guard does when it ends. Each test prepares the settings, makes a guard in an
 * inner block, changes something there and lets the closing brace run the comparison. The effects
 * are then read back from process-wide state: the restart flags, the TLS cache, the audio request,
 * the held voice-call device and the captured log. That state outlives a table row, so the loops
 * set it up again for each one.
 */
#include "src/ipc/dispatcher/check_if_restart.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/rendezvous.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/tls/tls.h"
#include "src/rendezvous_mediator/rendezvous_mediator.h"
#include "src/rendezvous_mediator/testing/lowered_restart_flags.h"
#include "src/server/audio_service/audio_service.h"

namespace libtessavar::ipc {
namespace {

using qel_common::config::Config;
using qel_common::log::testing::CaptureLog;
using Options = std::map<std::string, std::string>;
namespace audio_service = server::audio_service;

// Counting these log lines shows how often a restart was asked for, which a flag that is merely up
// cannot tell. The texts must stay equal to what the restart functions log.
constexpr char RESTART_LINE[] = "server restart";
constexpr char AUDIO_LINE[] = "restart the audio service, freezing now...";

class CheckIfRestartTest : public ::testing::Test {
 protected:
  // Each row starts the flags down again.
  static void lower_flags() { rendezvous_mediator::testing::LoweredRestartFlags::lower(); }
  // Both flags must be up, so a row that expects a restart fails if only one of them was raised.
  bool restart_raised() const {
    return rendezvous_mediator::MEDIATOR_RESTART_FLAGS[0].load() &&
           rendezvous_mediator::MEDIATOR_RESTART_FLAGS[1].load();
  }
  // Looks up the entry each row plants under this same URL; once the cache has been emptied it no
  // longer gives InternalTls.
  static bool tls_cache_held() {
    return qel_common::tls::get_cached_tls_type("wss://h:443") ==
           qel_common::tls::TlsType::InternalTls;
  }

  qel_common::config::testing::FakeDevice device_;
  rendezvous_mediator::testing::LoweredRestartFlags flags_;
};

TEST_F(CheckIfRestartTest, OptionChanges_RaiseWhatTheyCallFor) {
  // Everything defaults to false, so a row names just the effects it expects and {} means that
  // nothing may happen.
  struct Effects {
    bool restart = false;
    bool tls_cleared = false;
    bool audio = false;
  };
  struct Row {
    const char* name;
    Options before;
    Options after;
    Effects expected;
  };
  // The rows with two changed options guard against double work: fallback plus "stop-service" must
  // still log one restart, while "audio-input" plus "stop-service" must give one restart and one
  // audio request.
  const Row rows[] = {
      {"nothing changed", {{"stop-service", "Y"}}, {{"stop-service", "Y"}}, {}},
      {"an option outside the snapshot", {}, {{"other", "Y"}}, {}},
      {"absent to empty is no change", {}, {{"stop-service", ""}, {"audio-input", ""}}, {}},
      {"insecure TLS fallback alone",
       {},
       {{"allow-insecure-tls-fallback", "Y"}},
       {.restart = true, .tls_cleared = true}},
      {"insecure TLS fallback with stop-service",
       {},
       {{"allow-insecure-tls-fallback", "Y"}, {"stop-service", "Y"}},
       {.restart = true, .tls_cleared = true}},
      {"stop-service and disable-udp",
       {},
       {{"stop-service", "Y"}, {"disable-udp", "Y"}},
       {.restart = true}},
      {"allow-websocket",
       {{"allow-websocket", "Y"}},
       {{"allow-websocket", "N"}},
       {.restart = true}},
      {"api-server", {}, {{"api-server", "https://api.example"}}, {.restart = true}},
      {"text compared byte for byte",
       {{"disable-udp", "Y"}},
       {{"disable-udp", "y"}},
       {.restart = true}},
      {"audio-input alone", {{"audio-input", "Mic"}}, {{"audio-input", "Line"}}, {.audio = true}},
      {"audio-input with a restart",
       {},
       {{"audio-input", "Mic"}, {"stop-service", "Y"}},
       {.restart = true, .audio = true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Set before the guard exists, so these options belong to its snapshot and not to the change.
    Config::set_options(row.before);
    // Planted anew because an earlier row may have emptied the cache.
    qel_common::tls::upsert_tls_cache("wss://h:443", qel_common::tls::TlsType::InternalTls, true);
    lower_flags();
    // Starts after the preparation and outlives the inner block, so it catches what the guard's
    // destructor logs.
    CaptureLog capture;
    {
      // The destructor runs at the end of this block; the expectations have to stay below it.
      CheckIfRestart guard;
      Config::set_options(row.after);
    }
    EXPECT_EQ(capture.count(RESTART_LINE), row.expected.restart ? 1u : 0u);
    EXPECT_EQ(restart_raised(), row.expected.restart);
    EXPECT_EQ(tls_cache_held(), !row.expected.tls_cleared);
    EXPECT_EQ(capture.count(AUDIO_LINE), row.expected.audio ? 1u : 0u);
    EXPECT_EQ(audio_service::AUDIO_RESTART_REQUESTED.load(), row.expected.audio);
  }
}

TEST_F(CheckIfRestartTest, ReorderedServerList_RestartsTheRendezvousLink) {
  // The list is changed through the fallback hosts with no option touched, so the restart can come
  // only from the server-list comparison.
  qel_common::config::FALLBACK_RENDEZVOUS_HOSTS.set({"a.example", "b.example"});
  CaptureLog capture;
  {
    CheckIfRestart guard;
    qel_common::config::FALLBACK_RENDEZVOUS_HOSTS.set({"b.example", "a.example"});
  }
  EXPECT_EQ(capture.count(RESTART_LINE), 1u);
}

TEST_F(CheckIfRestartTest, AudioInputChange_LogsEvenWhenTheRequestIsRaisedAlready) {
  // With the flag already up, its value cannot prove a new request; the log line can.
  audio_service::AUDIO_RESTART_REQUESTED.store(true);
  CaptureLog capture;
  {
    CheckIfRestart guard;
    Config::set_option("audio-input", "Mic");
  }
  EXPECT_EQ(capture.count(AUDIO_LINE), 1u);
  EXPECT_TRUE(audio_service::AUDIO_RESTART_REQUESTED.load());
}

TEST_F(CheckIfRestartTest, VoiceCallInputChange_SetsTheHeldDevice) {
  struct Row {
    const char* name;
    Options before;
    Options after;
    // Optional so that a row can tell an empty device name from no device held at all.
    std::optional<std::string> held;
  };
  const Row rows[] = {
      {"to a device", {}, {{"voice-call-input", "Headset"}}, "Headset"},
      // The empty text names a device; it does not clear the choice.
      {"to the empty text", {{"voice-call-input", "Headset"}}, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Config::set_options(row.before);
    // Starts each row with no device held, so the value checked afterwards must have come from the
    // guard.
    audio_service::set_voice_call_input_device(std::nullopt, true);
    {
      CheckIfRestart guard;
      Config::set_options(row.after);
    }
    EXPECT_EQ(audio_service::get_voice_call_input_device(), row.held);
  }
}

TEST_F(CheckIfRestartTest, VoiceCallInputUnchanged_LeavesTheHeldDeviceAlone) {
  Config::set_option("voice-call-input", "Headset");
  // Differs from the option on purpose: a guard that handed the option over without a change would
  // replace "Speaker" with "Headset".
  audio_service::set_voice_call_input_device("Speaker", true);
  { CheckIfRestart guard; }
  EXPECT_EQ(audio_service::get_voice_call_input_device(), "Speaker");
}

}  // namespace
}  // namespace libtessavar::ipc
