// The restart guard of a configuration change: it notes the settings the rendezvous link and
// the audio service depend on when it is made, and when it ends (after the change and the
// reply) asks for the restarts the change calls for. It lives for one dispatcher case.
#pragma once

#include <string>
#include <vector>

namespace libtessavar::ipc {

// Belongs to the dispatcher case that made it, on that case's thread. Another connection's
// change made while it lives counts as part of its change.
class CheckIfRestart {
 public:
  // Takes the snapshot.
  CheckIfRestart();
  // Compares the settings with the snapshot and acts on the differences: a changed
  // "allow-insecure-tls-fallback" empties the TLS choice caches and restarts the rendezvous
  // link, and then no other option is looked at for that; otherwise the first of
  // "stop-service", the server list, "allow-websocket", "disable-udp" and "api-server" that
  // changed restarts it. A changed "audio-input" always requests the audio restart, and a
  // changed "voice-call-input" is always handed to the voice-call device. Never waits.
  ~CheckIfRestart();
  CheckIfRestart(const CheckIfRestart&) = delete;
  CheckIfRestart& operator=(const CheckIfRestart&) = delete;

 private:
  struct Snapshot {
    std::string stop_service;
    std::vector<std::string> rendezvous_servers;
    std::string audio_input;
    std::string voice_call_input;
    std::string allow_websocket;
    std::string disable_udp;
    std::string allow_insecure_tls_fallback;
    std::string api_server;
  };
  static Snapshot take();

  Snapshot before_;
};

}  // namespace libtessavar::ipc
