#include "src/common/testing/fake_stun_server.h"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstring>

namespace libtessavar::common::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

constexpr uint32_t MAGIC_COOKIE = 0x2112A442;

// Network byte order: 4242 is 0x1092 and goes out as 0x10, 0x92.
void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// An address attribute; XOR-ed with the cookie and the request's id when `xored`.
void put_address(std::vector<uint8_t>& out, uint16_t type, const udp::endpoint& address, bool xored,
                 const uint8_t* request) {
  const auto v6 = address.address().is_v6();
  // An all-zero mask leaves port and address unchanged, so both attribute kinds share the code
  // below.
  uint8_t mask[16] = {};
  if (xored) std::memcpy(mask, request + 4, 16);  // the cookie, then the transaction id
  put16(out, type);
  // The length covers four bytes of padding, family and port, plus 16 or 4 address bytes.
  put16(out, v6 ? 20 : 8);
  out.push_back(0);
  out.push_back(v6 ? 0x02 : 0x01);
  // The port is masked with the first two cookie bytes: 0x1092 ^ 0x2112 gives 0x3180.
  put16(out, address.port() ^ static_cast<uint16_t>(mask[0] << 8 | mask[1]));
  if (v6) {
    const auto bytes = address.address().to_v6().to_bytes();
    for (size_t i = 0; i < 16; ++i) out.push_back(bytes[i] ^ mask[i]);
  } else {
    const auto bytes = address.address().to_v4().to_bytes();
    for (size_t i = 0; i < 4; ++i) out.push_back(bytes[i] ^ mask[i]);
  }
}

std::vector<uint8_t> reply_to(const uint8_t* request, StunReply reply) {
  std::vector<uint8_t> out;
  put16(out, reply == StunReply::ErrorAnswer ? 0x0111 : 0x0101);
  put16(out, 0);  // length, set below
  out.insert(out.end(), request + 4, request + 20);
  if (reply == StunReply::WrongCookie) out[4] ^= 0xFF;
  if (reply == StunReply::WrongId) out[19] ^= 0xFF;
  switch (reply) {
    case StunReply::Mapped:
      put_address(out, 0x0001, FakeStunServer::MAPPED_V6, false, request);
      break;
    case StunReply::Ipv4Mapped:
      put_address(out, 0x0020, FakeStunServer::MAPPED_V4, true, request);
      break;
    case StunReply::ErrorAnswer:
      put16(out, 0x0009);
      put16(out, 4 + 8);
      for (uint8_t byte : {uint8_t{0}, uint8_t{0}, uint8_t{4}, uint8_t{20}}) {  // 420
        out.push_back(byte);
      }
      for (char c : std::string_view("Unknown!")) out.push_back(static_cast<uint8_t>(c));
      break;
    default:
      put_address(out, 0x0020, FakeStunServer::MAPPED_V6, true, request);
  }
  out[2] = static_cast<uint8_t>((out.size() - 20) >> 8);
  out[3] = static_cast<uint8_t>(out.size() - 20);
  return out;
}

}  // namespace

struct FakeStunServer::State {
  explicit State(asio::io_context& io)
      : socket(io, udp::endpoint(asio::ip::make_address("::1"), 0)) {}
  udp::socket socket;
  std::vector<StunReply> script;
  std::vector<std::array<uint8_t, 12>> ids;
};

namespace {

asio::awaitable<void> serve(std::shared_ptr<FakeStunServer::State> state) {
  std::vector<uint8_t> request(1500);
  while (true) {
    udp::endpoint from;
    auto [error, size] = co_await state->socket.async_receive_from(
        asio::buffer(request), from, asio::as_tuple(asio::use_awaitable));
    if (error) co_return;
    // Anything too short or without the cookie is dropped before its id is recorded, so it uses up
    // no script entry.
    if (size < 20 || (uint32_t{request[4]} << 24 | request[5] << 16 | request[6] << 8 |
                      request[7]) != MAGIC_COOKIE) {
      continue;
    }
    std::array<uint8_t, 12> id;
    std::memcpy(id.data(), request.data() + 8, id.size());
    state->ids.push_back(id);
    // With three entries, requests 1, 2 and 3 use entries 0, 1 and 2, and request 5 uses entry 2
    // again. The script must hold at least one entry.
    const size_t turn = std::min(state->ids.size(), state->script.size()) - 1;
    if (state->script[turn] == StunReply::Silent) continue;
    const auto reply = reply_to(request.data(), state->script[turn]);
    co_await state->socket.async_send_to(asio::buffer(reply), from,
                                         asio::as_tuple(asio::use_awaitable));
  }
}

}  // namespace

FakeStunServer::FakeStunServer(asio::io_context& io, std::vector<StunReply> script)
    : state_(std::make_shared<State>(io)) {
  state_->script = std::move(script);
  asio::co_spawn(io, serve(state_), asio::detached);
}

FakeStunServer::~FakeStunServer() { stop(); }

udp::endpoint FakeStunServer::endpoint() const { return state_->socket.local_endpoint(); }

std::string FakeStunServer::address_text() const {
  return fmt::format("[::1]:{}", endpoint().port());
}

std::vector<std::array<uint8_t, 12>> FakeStunServer::transaction_ids() const { return state_->ids; }

// May be called twice, as the destructor does after a test's own call; `endpoint` needs the socket
// open, so ask for it earlier.
void FakeStunServer::stop() {
  boost::system::error_code ignored;
  state_->socket.close(ignored);
}

}  // namespace libtessavar::common::testing
