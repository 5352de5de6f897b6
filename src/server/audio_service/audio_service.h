// The voice-call input device: the one process-wide choice of the audio input to use during
// voice calls, and the audio service's restart request that a change of it (or of the audio
// input option) raises. Set and read by the dispatcher and its restart guard; the audio
// service that would act on the request lies outside this system.
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace libtessavar::server::audio_service {

// Only ever goes from false to true; nothing in this system reads it.
inline constinit std::atomic<bool> AUDIO_RESTART_REQUESTED{false};

// Logs "restart the audio service, freezing now..." and raises AUDIO_RESTART_REQUESTED.
void request_audio_restart();

// Makes `device` the choice (no value clears it; an empty text is a device named ""). With
// `replace` false a held device is kept. A real change requests the audio restart; setting
// what is held already does nothing. May be called from any thread.
void set_voice_call_input_device(std::optional<std::string> device, bool replace);

// A copy of the current choice; no value when none is held.
std::optional<std::string> get_voice_call_input_device();

}  // namespace libtessavar::server::audio_service
