#include "src/common/nat_probe.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "libs/hostos/monotonic_clock.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/protos/rendezvous/codec.h"
#include "libs/qel_common/src/socket_client/connect.h"
#include "libs/qel_common/src/socket_client/host_port.h"
#include "libs/qel_common/src/stream/stream.h"
#include "src/common/elapsed_text.h"
#include "src/common/next_rendezvous_message.h"
#include "src/common/own_event_loop.h"

namespace libtessavar::common {
namespace {

namespace rendezvous = qel_common::protos::rendezvous;
using qel_common::Result;
using qel_common::config::Config;

constexpr const char* TARGET = "libtessavar::common";
constexpr int32_t ASYMMETRIC = 1;
constexpr int32_t SYMMETRIC = 2;

// The request as the stream sends it, encoded once: both probes send the same bytes, with the
// serial read before the first probe, whatever update the first answer brings.
struct Request {
  std::vector<uint8_t> bytes;
  Result<std::vector<uint8_t>> serialize() const { return bytes; }
};

Request nat_request() {
  rendezvous::TestNatRequest request;
  request.serial = Config::get_serial();
  rendezvous::RendezvousMessage message;
  message.alternative = std::move(request);
  const std::string encoded = rendezvous::serialize(message);
  return {std::vector<uint8_t>(encoded.begin(), encoded.end())};
}

void store(const rendezvous::ConfigUpdate& update) {
  // The servers first: a reader that sees the new serial finds the list it came with.
  Config::set_option("rendezvous-servers",
                     fmt::format("{}", fmt::join(update.rendezvous_servers, ",")));
  Config::set_serial(update.serial);
}

}  // namespace

qel_common::ProcessWide<uint64_t> NAT_PROBE_TIMEOUT_MS([] { return RENDEZVOUS_TIMEOUT_MS; });

boost::asio::awaitable<Result<bool>> test_nat_type_() {
  QEL_INFO(TARGET, "Testing nat ...");
  const auto start = hostos::monotonic_clock().now();
  const std::string server = Config::get_rendezvous_server();
  const std::array<std::string, 2> targets = {server,
                                              qel_common::socket_client::increase_port(server, -1)};
  const Request request = nat_request();
  const uint64_t ms = NAT_PROBE_TIMEOUT_MS.get();
  std::array<int32_t, 2> ports = {0, 0};
  std::optional<qel_common::tcp::SocketAddress> local;
  for (size_t i = 0; i < targets.size(); ++i) {
    // The second probe leaves from the first one's address and port (the connect layer sets
    // address and port reuse), so that only the server's side of the two differs.
    auto connecting = qel_common::socket_client::connect_tcp_local(targets[i], local, ms);
    Result<qel_common::tcp::FramedStream> connected = co_await std::move(connecting);
    if (!connected) co_return connected.error();
    qel_common::stream::Stream stream(std::move(*connected));
    if (i == 0) {
      local = stream.recorded_addr();
      Config::set_option("local-ip-addr", local->address().to_string());
    }
    auto sending = stream.send(request);
    Result<void> sent = co_await std::move(sending);
    if (!sent) co_return sent.error();
    auto reading = get_next_nonkeyexchange_msg(stream, ms);
    std::optional<rendezvous::RendezvousMessage> reply = co_await std::move(reading);
    // No answer: the attempt has no type, and the second probe would tell nothing.
    if (!reply) break;
    if (const auto* response = std::get_if<rendezvous::TestNatResponse>(&reply->alternative)) {
      QEL_DEBUG(TARGET, "Got nat response from {}: port={}", targets[i], response->port);
      ports[i] = response->port;
      if (response->config_update) store(*response->config_update);
    }
    // The stream closes here, before the next probe connects from the same port.
  }
  if (ports[0] <= 0 || ports[1] <= 0) co_return false;
  const int32_t nat = ports[0] == ports[1] ? ASYMMETRIC : SYMMETRIC;
  Config::set_nat_type(nat);
  QEL_INFO(TARGET, "Tested nat type: {} in {}", nat == ASYMMETRIC ? "ASYMMETRIC" : "SYMMETRIC",
           elapsed_text(hostos::monotonic_clock().now() - start));
  co_return true;
}

Result<bool> nat_probe_attempt() { return run_on_own_loop(test_nat_type_()); }

}  // namespace libtessavar::common
