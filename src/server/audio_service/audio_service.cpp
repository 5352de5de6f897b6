#include "src/server/audio_service/audio_service.h"

#include <mutex>
#include <utility>

#include "libs/qel_common/src/log/log.h"

namespace libtessavar::server::audio_service {
namespace {

constexpr char kLogTarget[] = "libtessavar::server::audio_service";

struct Selection {
  std::mutex mu;
  std::optional<std::string> device;  // guarded by mu
};

Selection& VOICE_CALL_DEVICE_SELECTION() {
  static auto* selection = new Selection();  // leaked: callers may run while the process exits
  return *selection;
}

}  // namespace

void request_audio_restart() {
  QEL_INFO(kLogTarget, "restart the audio service, freezing now...");
  AUDIO_RESTART_REQUESTED.store(true);
}

void set_voice_call_input_device(std::optional<std::string> device, bool replace) {
  Selection& selection = VOICE_CALL_DEVICE_SELECTION();
  {
    std::lock_guard lock(selection.mu);
    if (!replace && selection.device.has_value()) return;  // the first choice wins
    if (selection.device == device) return;
    selection.device = std::move(device);
  }
  // Outside the lock: logging may block on the log file.
  request_audio_restart();
}

std::optional<std::string> get_voice_call_input_device() {
  Selection& selection = VOICE_CALL_DEVICE_SELECTION();
  std::lock_guard lock(selection.mu);
  return selection.device;
}

}  // namespace libtessavar::server::audio_service
