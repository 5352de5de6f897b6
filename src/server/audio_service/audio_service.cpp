#include "src/server/audio_service/audio_service.h"

#include <utility>

#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/process_wide.h"

namespace libtessavar::server::audio_service {
namespace {

constexpr char kLogTarget[] = "libtessavar::server::audio_service";

// An empty text is a chosen device named "", not the absence of a choice.
constinit qel_common::ProcessWide<std::optional<std::string>> VOICE_CALL_DEVICE_SELECTION;

}  // namespace

void request_audio_restart() {
  QEL_INFO(kLogTarget, "restart the audio service, freezing now...");
  AUDIO_RESTART_REQUESTED.store(true);
}

void set_voice_call_input_device(std::optional<std::string> device, bool replace) {
  const bool changed = VOICE_CALL_DEVICE_SELECTION.write([&](std::optional<std::string>& held) {
    if (!replace && held.has_value()) return false;  // the first choice wins
    if (held == device) return false;
    held = std::move(device);
    return true;
  });
  // Outside the lock: logging may wait on the log file.
  if (changed) request_audio_restart();
}

std::optional<std::string> get_voice_call_input_device() {
  return VOICE_CALL_DEVICE_SELECTION.get();
}

}  // namespace libtessavar::server::audio_service
