#include "src/common/testing/fake_rendezvous_server.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "libs/qel_common/src/protos/rendezvous/codec.h"
#include "libs/qel_common/src/testing/loopback.h"

namespace libtessavar::common::testing {

namespace asio = boost::asio;
namespace rendezvous = qel_common::protos::rendezvous;
using asio::ip::tcp;

struct FakeRendezvousServer::State {
  State(asio::io_context& io, const std::string& address_text)
      : address(asio::ip::make_address(address_text)), upper(io), lower(io) {}

  void close_all() {
    upper.close();
    lower.close();
    for (const auto& socket : open) socket->close();
  }

  const asio::ip::address address;
  tcp::acceptor upper;  // P
  tcp::acceptor lower;  // P-1
  uint16_t port = 0;    // P, fixed before the server's thread starts
  std::vector<NatAnswer> script;
  std::vector<std::shared_ptr<tcp::socket>> open;  // only on the server's thread

  mutable std::mutex mu;
  std::vector<Probe> probes;  // guarded by mu
};

namespace {

// Errors come back as values instead of exceptions, so a closed socket simply ends its coroutine.
constexpr auto use = asio::as_tuple(asio::use_awaitable);

// Binds P-1 to a port of the system's choice and P to the one above; a taken P is tried anew
// with another pair, a bounded number of times.
void bind_neighbouring_ports(FakeRendezvousServer::State& state) {
  const asio::ip::address& loopback = state.address;
  for (int attempt = 0; attempt < 50; ++attempt) {
    tcp::acceptor& lower = state.lower;
    tcp::acceptor& upper = state.upper;
    lower = tcp::acceptor(lower.get_executor(), tcp::endpoint(loopback, 0));
    const uint16_t below = lower.local_endpoint().port();
    if (below == 65535) continue;
    boost::system::error_code error;
    upper = tcp::acceptor(upper.get_executor());
    upper.open(loopback.is_v6() ? tcp::v6() : tcp::v4(), error);
    if (!error) upper.bind(tcp::endpoint(loopback, below + 1), error);
    if (!error) upper.listen(16, error);
    if (!error) {
      state.port = below + 1;
      return;
    }
  }
  throw std::runtime_error("no two neighbouring loopback ports are free");
}

// One frame, header and payload, as it came; nothing when the connection ends first.
asio::awaitable<std::optional<std::vector<uint8_t>>> read_raw_frame(tcp::socket& socket) {
  std::vector<uint8_t> frame(1);
  auto [error, n] = co_await asio::async_read(socket, asio::buffer(frame), use);
  if (error) co_return std::nullopt;
  // The low two bits of the first byte hold the header length minus one. When they are 0 the
  // second read asks for no bytes and completes at once.
  const size_t header_len = (frame[0] & 3) + 1;
  frame.resize(header_len);
  std::tie(error, n) =
      co_await asio::async_read(socket, asio::buffer(frame.data() + 1, header_len - 1), use);
  if (error) co_return std::nullopt;
  uint32_t value = 0;
  // The header is little-endian, with the payload length above the two low bits. For example,
  // bytes 0x91 0x01 mean a two-byte header with value 401, and 401 >> 2 gives a payload of 100
  // bytes.
  for (size_t i = 0; i < header_len; ++i) value |= uint32_t{frame[i]} << (8 * i);
  // The only frames here are the tests' own short requests.
  const size_t payload_len = std::min<size_t>(value >> 2, 4096);
  frame.resize(header_len + payload_len);
  std::tie(error, n) =
      co_await asio::async_read(socket, asio::buffer(frame.data() + header_len, payload_len), use);
  if (error) co_return std::nullopt;
  co_return frame;
}

std::vector<uint8_t> framed_message(rendezvous::RendezvousAlternative alternative) {
  rendezvous::RendezvousMessage message;
  message.alternative = std::move(alternative);
  return qel_common::testing::framed(rendezvous::frame_bytes(rendezvous::serialize(message)));
}

// For a caller seen at port 50000, `Seen` reports 50000, `SeenPlusOne` 50001 and `Zero` 0.
std::vector<uint8_t> answer_bytes(const NatAnswer& answer, uint16_t seen) {
  rendezvous::TestNatResponse response;
  response.port = answer.port == NatAnswer::Port::Zero          ? 0
                  : answer.port == NatAnswer::Port::SeenPlusOne ? seen + 1
                                                                : seen;
  response.config_update = answer.config_update;
  std::vector<uint8_t> bytes;
  // The key exchange is a frame of its own in front of the answer, and both leave in one write.
  if (answer.key_exchange_first) bytes = framed_message(rendezvous::RendezvousKeyExchange{});
  const std::vector<uint8_t> reply = framed_message(std::move(response));
  bytes.insert(bytes.end(), reply.begin(), reply.end());
  return bytes;
}

asio::awaitable<void> serve_probe(std::shared_ptr<FakeRendezvousServer::State> state,
                                  std::shared_ptr<tcp::socket> socket, NatAnswer answer) {
  boost::system::error_code error;
  // Both ports are taken before the first read, while the caller is still likely to be connected.
  // With an error code, a failure gives port 0 instead of an exception.
  const uint16_t server_port = socket->local_endpoint(error).port();
  const uint16_t seen = socket->remote_endpoint(error).port();
  std::optional<std::vector<uint8_t>> request = co_await read_raw_frame(*socket);
  if (!request) co_return;
  {
    // `probes` is called from other threads. The probe is stored before the answer is sent, so a
    // caller that has its answer will find its probe recorded. The lock is released before the
    // next suspension.
    std::lock_guard lock(state->mu);
    state->probes.push_back({server_port, seen, std::move(*request)});
  }
  if (!answer.silent) {
    const std::vector<uint8_t> bytes = answer_bytes(answer, seen);
    co_await asio::async_write(*socket, asio::buffer(bytes), use);
  }
  // Held open until the caller closes it (or the server ends), as a real server would.
  uint8_t ignored[256];
  for (;;) {
    auto [read_error, n] = co_await socket->async_read_some(asio::buffer(ignored), use);
    if (read_error) co_return;
  }
}

asio::awaitable<void> accept_loop(std::shared_ptr<FakeRendezvousServer::State> state,
                                  tcp::acceptor& acceptor) {
  for (;;) {
    auto [error, accepted] = co_await acceptor.async_accept(use);
    if (error) co_return;  // closed by the destructor
    auto socket = std::make_shared<tcp::socket>(std::move(accepted));
    state->open.push_back(socket);
    // Sockets are never removed from `open`, so its size counts the connections on both ports
    // together. With a script of two entries, the third connection has turn 2 and uses entry 1
    // again.
    const size_t turn = state->open.size() - 1;
    const NatAnswer answer = state->script.empty()
                                 ? NatAnswer{}
                                 : state->script[std::min(turn, state->script.size() - 1)];
    // A separate coroutine lets the loop accept the next connection while this one is held open.
    asio::co_spawn(acceptor.get_executor(), serve_probe(state, socket, answer), asio::detached);
  }
}

}  // namespace

FakeRendezvousServer::FakeRendezvousServer(std::vector<NatAnswer> script,
                                           const std::string& address)
    : state_(std::make_shared<State>(io_, address)) {
  state_->script = std::move(script);
  bind_neighbouring_ports(*state_);
  asio::co_spawn(io_, accept_loop(state_, state_->upper), asio::detached);
  asio::co_spawn(io_, accept_loop(state_, state_->lower), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

FakeRendezvousServer::~FakeRendezvousServer() {
  // The sockets are in use on the server's thread, so they are closed there. Every pending
  // operation then fails, the coroutines return, `run` ends and the join below can finish.
  asio::post(io_, [state = state_] { state->close_all(); });
  thread_.join();
}

std::string FakeRendezvousServer::address_text() const {
  const std::string host = state_->address.to_string();
  return state_->address.is_v6() ? fmt::format("[{}]:{}", host, port())
                                 : fmt::format("{}:{}", host, port());
}

uint16_t FakeRendezvousServer::port() const { return state_->port; }

std::vector<Probe> FakeRendezvousServer::probes() const {
  std::lock_guard lock(state_->mu);
  return state_->probes;
}

}  // namespace libtessavar::common::testing
