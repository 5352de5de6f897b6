// A TLS server on loopback for tests of the client side, on a thread and event loop of its
// own: it presents one credential, answers every connection with a handshake and records
// what each client hello carried (the server name, the signature schemes offered). It can
// also speak only TLS 1.2 with one CBC suite, which the in-process client must refuse, and
// play an HTTPS proxy: read a CONNECT request inside TLS and answer it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "libs/qel_common/src/tls/testing/test_ca.h"

namespace qel_common::tls::testing {

struct ClientHello {
  std::optional<std::string> server_name;  // absent when the client sent no SNI
  std::vector<uint16_t> signature_schemes;
};

class ScriptedTlsServer {
 public:
  struct Options {
    Credential credential;
    std::string address = "127.0.0.1";
    bool cbc_only = false;  // TLS 1.2 with ECDHE-ECDSA-AES128-SHA256 and nothing else
    // After the handshake: read a request up to its empty line, record it and answer with
    // these bytes. Absent: read nothing and answer nothing.
    std::optional<std::string> connect_answer = std::nullopt;
  };

  explicit ScriptedTlsServer(Options options);
  // Stops the loop and closes every connection.
  ~ScriptedTlsServer();
  ScriptedTlsServer(const ScriptedTlsServer&) = delete;
  ScriptedTlsServer& operator=(const ScriptedTlsServer&) = delete;

  uint16_t port() const { return port_; }
  std::vector<ClientHello> hellos() const;
  int handshakes_completed() const;
  int connections() const;
  std::vector<std::string> requests() const;

  // Called from the server's thread only.
  void record_hello(ClientHello hello);
  void record_handshake();
  void record_connection();
  void record_request(std::string request);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
  mutable std::mutex mu_;
  std::vector<ClientHello> hellos_;    // guarded by mu_
  int handshakes_ = 0;                 // guarded by mu_
  int connections_ = 0;                // guarded by mu_
  std::vector<std::string> requests_;  // guarded by mu_
};

}  // namespace qel_common::tls::testing
