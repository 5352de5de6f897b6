// A WebSocket server on loopback for tests of the client, plain or over TLS, on a thread and
// event loop of its own. Each connection's upgrade request is recorded; the server answers it
// with 101 and then plays a script, with another status, or never; after the script it reads
// and records messages until the client goes, and can hold off reading to fill the client's
// send path. Hand-made frames let a test play a server that breaks the protocol.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "libs/qel_common/src/tls/testing/test_ca.h"

namespace qel_common::websocket::testing {

struct Action {
  // Raw: write `payload` as it stands under the WebSocket layer (a hand-made frame);
  // Drop: end the TCP connection without a close frame (nor a TLS close notice);
  // Reset: end it with a TCP reset; Hold: keep it open, answering nothing, until the client
  // ends it; Receive: wait for one message from the client and record it; Delay: wait
  // `payload` milliseconds.
  enum Kind { Binary, Text, Ping, Close, Raw, Drop, Reset, Hold, Receive, Delay } kind;
  std::string payload;
};

struct Message {
  bool binary;
  std::string payload;
};

class ScriptedWsServer {
 public:
  struct Options {
    std::optional<tls::testing::Credential> tls{};  // absent: plain
    bool cbc_only = false;                          // TLS 1.2 with one CBC suite only
    unsigned status = 101;                          // the answer to the upgrade
    bool answer = true;                             // false: never answer the upgrade
    std::vector<Action> script{};                   // played after a 101
    bool reading = true;                            // false until resume_reading()
  };

  explicit ScriptedWsServer(Options options);
  ~ScriptedWsServer();
  ScriptedWsServer(const ScriptedWsServer&) = delete;
  ScriptedWsServer& operator=(const ScriptedWsServer&) = delete;

  uint16_t port() const;
  // TCP connections accepted (each attempt of a client opens one).
  int connections() const;
  // The request line and header lines of each upgrade request, in arrival order.
  std::vector<std::vector<std::string>> requests() const;
  std::vector<Message> received() const;
  void resume_reading();

 private:
  class Impl;
  friend class Impl;
  mutable std::mutex mu_;
  int connections_ = 0;                             // guarded by mu_
  std::vector<std::vector<std::string>> requests_;  // guarded by mu_
  std::vector<Message> received_;                   // guarded by mu_
  std::unique_ptr<Impl> impl_;
};

}  // namespace qel_common::websocket::testing
