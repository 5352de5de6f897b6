/*
 * Takes the same snapshot at both ends of the guard's life and compares the two by value, so the
 * change must happen inside the guard's scope. A setting that is changed and put back before the
 * end counts as unchanged.
 */
#include "src/ipc/dispatcher/check_if_restart.h"

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/tls/tls.h"
#include "src/rendezvous_mediator/rendezvous_mediator.h"
#include "src/server/audio_service/audio_service.h"

namespace libtessavar::ipc {

using qel_common::config::Config;

CheckIfRestart::CheckIfRestart() : before_(take()) {}

CheckIfRestart::Snapshot CheckIfRestart::take() {
  return Snapshot{
      .stop_service = Config::get_option("stop-service"),
      .rendezvous_servers = Config::get_rendezvous_servers(),
      .audio_input = Config::get_option("audio-input"),
      .voice_call_input = Config::get_option("voice-call-input"),
      .allow_websocket = Config::get_option("allow-websocket"),
      .disable_udp = Config::get_option("disable-udp"),
      .allow_insecure_tls_fallback = Config::get_option("allow-insecure-tls-fallback"),
      .api_server = Config::get_option("api-server"),
  };
}

CheckIfRestart::~CheckIfRestart() {
  const Snapshot now = take();
  if (now.allow_insecure_tls_fallback != before_.allow_insecure_tls_fallback) {
    // Connections learnt under the old rule must not be reused under the new one.
    qel_common::tls::reset_tls_cache();
    // Follows the cache reset, so the restarted link cannot pick up an old entry. The else-if
    // keeps it to one restart even when "stop-service" changed too.
    rendezvous_mediator::RendezvousMediator::restart();
  } else if (now.stop_service != before_.stop_service ||
             now.rendezvous_servers != before_.rendezvous_servers ||
             now.allow_websocket != before_.allow_websocket ||
             now.disable_udp != before_.disable_udp || now.api_server != before_.api_server) {
    // Server lists compare element by element, so order matters: going from {a, b} to {b, a} also
    // ends up here.
    rendezvous_mediator::RendezvousMediator::restart();
  }
  if (now.audio_input != before_.audio_input) server::audio_service::request_audio_restart();
  if (now.voice_call_input != before_.voice_call_input) {
    // The option is plain text, so removing it hands over "" and not nullopt.
    server::audio_service::set_voice_call_input_device(now.voice_call_input, true);
  }
}

}  // namespace libtessavar::ipc
