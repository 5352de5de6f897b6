// A scripted rendezvous server for tests of the NAT-type test: it listens on two neighbouring
// loopback ports, P and P-1, as the real server does, answers each NAT request as its script
// says (by default with the source port it saw) and keeps every probe's request bytes. It runs
// on a thread of its own, so the code under test may run on any loop or thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "libs/qel_common/src/protos/rendezvous/messages.h"

namespace libtessavar::common::testing {

// How the server answers one probe (one connection).
struct NatAnswer {
  enum class Port { Seen, SeenPlusOne, Zero };
  Port port = Port::Seen;
  bool key_exchange_first = false;  // a key exchange before the answer
  bool silent = false;              // reads the request and never answers
  std::optional<qel_common::protos::rendezvous::ConfigUpdate> config_update{};
};

struct Probe {
  uint16_t server_port = 0;      // P or P-1
  uint16_t source_port = 0;      // the caller's port, as the server saw it
  std::vector<uint8_t> request;  // the first frame, header included, exactly as received
};

class FakeRendezvousServer {
 public:
  // `script[i]` answers the i-th connection, on either port; the last entry repeats, and an
  // empty script answers every probe with the port seen. `address` is a loopback literal,
  // "127.0.0.1" or "::1".
  explicit FakeRendezvousServer(std::vector<NatAnswer> script = {},
                                const std::string& address = "127.0.0.1");
  // Closes every connection and waits for the server's thread.
  ~FakeRendezvousServer();
  FakeRendezvousServer(const FakeRendezvousServer&) = delete;
  FakeRendezvousServer& operator=(const FakeRendezvousServer&) = delete;

  // "127.0.0.1:P" or "[::1]:P", as the rendezvous server setting names it.
  std::string address_text() const;
  uint16_t port() const;
  // The probes so far, in the order of their connections.
  std::vector<Probe> probes() const;

  struct State;  // shared with the serving coroutines

 private:
  boost::asio::io_context io_{1};
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace libtessavar::common::testing
