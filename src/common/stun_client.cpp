/*
 * Asks a STUN server which address and port it sees for a connected UDP socket. `stun_binding`
 * picks a random transaction id, sends the bytes from `binding_request` and repeats them until
 * `read_answer` recognises a reply or the time is up. Datagrams that do not belong to the request
 * are skipped. A matching reply ends the query even when it is malformed or reports an error.
 */
#include "src/common/stun_client.h"

#include <sodium.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "libs/qel_common/src/sodium_init.h"
#include "libs/qel_common/src/utf8.h"

namespace libtessavar::common {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace asio::experimental::awaitable_operators;
using qel_common::Error;
using qel_common::Result;

// Message types come first, then attribute types, as STUN numbers them; both are sent high byte
// first.
constexpr uint16_t BINDING_REQUEST = 0x0001;
constexpr uint16_t BINDING_SUCCESS = 0x0101;
constexpr uint16_t BINDING_ERROR = 0x0111;
constexpr uint16_t MAPPED_ADDRESS = 0x0001;
constexpr uint16_t ERROR_CODE = 0x0009;
constexpr uint16_t XOR_MAPPED_ADDRESS = 0x0020;
constexpr uint16_t SOFTWARE = 0x8022;
constexpr uint32_t MAGIC_COOKIE = 0x2112A442;
constexpr size_t HEADER_SIZE = 20;
constexpr std::string_view SOFTWARE_TEXT = "libtessavar stun client";
// An answer larger than this is not a Binding answer we can use; a UDP datagram is at most
// 64 KiB anyway.
constexpr size_t MAX_ANSWER = 1500;

using TransactionId = std::array<uint8_t, 12>;

uint16_t read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
// Widening before the shift keeps a high half of 0x8000 or more from overflowing a signed int. The
// caller must have checked that four bytes are there.
uint32_t read32(const uint8_t* at) { return uint32_t{read16(at)} << 16 | read16(at + 2); }
void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, static_cast<uint16_t>(value >> 16));
  put16(out, static_cast<uint16_t>(value));
}

// Builds the header and a single SOFTWARE attribute. The text has 23 bytes, padded to 24, so the
// header's length field says 28 (it leaves out the header itself), the attribute's own length says
// 23 without padding, and the whole message is 48 bytes.
std::vector<uint8_t> binding_request(const TransactionId& id) {
  const size_t padded = (SOFTWARE_TEXT.size() + 3) & ~size_t{3};
  std::vector<uint8_t> out;
  put16(out, BINDING_REQUEST);
  put16(out, static_cast<uint16_t>(4 + padded));
  put32(out, MAGIC_COOKIE);
  out.insert(out.end(), id.begin(), id.end());
  put16(out, SOFTWARE);
  put16(out, static_cast<uint16_t>(SOFTWARE_TEXT.size()));
  out.insert(out.end(), SOFTWARE_TEXT.begin(), SOFTWARE_TEXT.end());
  // Appends the zero padding after the text.
  out.resize(HEADER_SIZE + 4 + padded, 0);
  return out;
}

// The address of a (XOR-)MAPPED-ADDRESS value; XOR-ed with the cookie and the id when `xored`.
std::optional<udp::endpoint> read_address(std::span<const uint8_t> value, bool xored,
                                          const TransactionId& id) {
  if (value.size() < 4) return std::nullopt;
  uint8_t mask[16];
  for (int i = 0; i < 4; ++i) mask[i] = static_cast<uint8_t>(MAGIC_COOKIE >> (24 - 8 * i));
  std::memcpy(mask + 4, id.data(), id.size());
  // A zero mask makes the XOR steps below do nothing, so both attribute kinds share the same code.
  if (!xored) std::memset(mask, 0, sizeof mask);
  // The port is masked with the cookie's upper half, 0x2112: a received 0x3326 gives 0x1234, port
  // 4660.
  const uint16_t port = read16(value.data() + 2) ^ read16(mask);
  const uint8_t family = value[1];
  // The size must fit the family exactly: four bytes up to the port, then 4 address bytes here or
  // 16 for IPv6. Anything else counts as no address.
  if (family == 0x01 && value.size() == 8) {
    asio::ip::address_v4::bytes_type bytes;
    for (size_t i = 0; i < 4; ++i) bytes[i] = value[4 + i] ^ mask[i];
    return udp::endpoint(asio::ip::address_v4(bytes), port);
  }
  if (family == 0x02 && value.size() == 20) {
    asio::ip::address_v6::bytes_type bytes;
    for (size_t i = 0; i < 16; ++i) bytes[i] = value[4 + i] ^ mask[i];
    return udp::endpoint(asio::ip::address_v6(bytes), port);
  }
  return std::nullopt;
}

// What one datagram says: nothing when it is not the answer to our request.
std::optional<Result<udp::endpoint>> read_answer(std::span<const uint8_t> answer,
                                                 const TransactionId& id) {
  // The size check comes first because the reads after it need a full header. Comparing the id
  // drops late replies to other queries.
  if (answer.size() < HEADER_SIZE || read32(answer.data() + 4) != MAGIC_COOKIE ||
      std::memcmp(answer.data() + 8, id.data(), id.size()) != 0) {
    return std::nullopt;
  }
  const uint16_t type = read16(answer.data());
  if (type != BINDING_SUCCESS && type != BINDING_ERROR) return std::nullopt;
  const size_t length = read16(answer.data() + 2);
  // From here on the reply is ours, so a defect gives an Error and ends the query. Bytes beyond
  // the stated length are ignored.
  if (HEADER_SIZE + length > answer.size()) return Error("STUN answer shorter than its length");
  std::optional<udp::endpoint> mapped, xor_mapped;
  for (size_t at = HEADER_SIZE; at + 4 <= HEADER_SIZE + length;) {
    const uint16_t attribute = read16(answer.data() + at);
    const size_t size = read16(answer.data() + at + 2);
    if (at + 4 + size > HEADER_SIZE + length) return Error("STUN attribute beyond the answer");
    const auto value = answer.subspan(at + 4, size);
    if (type == BINDING_ERROR && attribute == ERROR_CODE && size >= 4) {
      const std::string_view reason(reinterpret_cast<const char*>(value.data()) + 4, size - 4);
      // The hundreds are in the low three bits of the third byte and the rest is in the fourth: 4
      // and 20 give 420. The reason is the server's own text and may not be valid UTF-8.
      return Error::format("STUN error {}: {}", (value[2] & 0x07) * 100 + value[3],
                           qel_common::utf8::to_lossy(reason));
    }
    // If an attribute is repeated, the last one counts, even when it cannot be read.
    if (attribute == XOR_MAPPED_ADDRESS) xor_mapped = read_address(value, true, id);
    if (attribute == MAPPED_ADDRESS) mapped = read_address(value, false, id);
    // Values are padded to a multiple of four: a size of 5 moves on by 4 + 8 = 12. Even an empty
    // value advances by 4, so the loop ends.
    at += 4 + ((size + 3) & ~size_t{3});
  }
  if (type == BINDING_ERROR) return Error("STUN error answer");
  // The XOR-ed address wins whatever the order of attributes, since some NATs rewrite plain
  // addresses inside packets.
  if (xor_mapped) return *xor_mapped;
  if (mapped) return *mapped;
  return Error("STUN answer without a mapped address");
}

}  // namespace

// The socket must already be connected, as the sends name no destination, and it must outlive the
// coroutine, which holds only a reference.
asio::awaitable<Result<udp::endpoint>> stun_binding(udp::socket& socket, StunTiming timing) {
  // libsodium has to be initialised before its random generator is used.
  qel_common::ensure_sodium();
  TransactionId id;
  randombytes_buf(id.data(), id.size());
  // Every retransmission carries the same id, so a late reply to an earlier one still counts.
  const std::vector<uint8_t> request = binding_request(id);
  const auto give_up_at = std::chrono::steady_clock::now() + timing.give_up_after;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  std::vector<uint8_t> answer(MAX_ANSWER);
  while (std::chrono::steady_clock::now() < give_up_at) {
    auto [send_error, sent] =
        co_await socket.async_send(asio::buffer(request), asio::as_tuple(asio::use_awaitable));
    if (send_error) co_return Error::from_os(send_error);
    // Wait for our answer until the next retransmission is due (or the overall limit).
    timer.expires_at(
        std::min(std::chrono::steady_clock::now() + timing.retransmit_every, give_up_at));
    // The timer is set outside this loop, so stray datagrams neither bring a resend forward nor
    // put it off.
    while (true) {
      // Whichever finishes first cancels the other. `as_tuple` delivers errors as values, so a
      // failed receive also ends the wait and is examined below.
      auto outcome = co_await (
          socket.async_receive(asio::buffer(answer), asio::as_tuple(asio::use_awaitable)) ||
          timer.async_wait(asio::as_tuple(asio::use_awaitable)));
      if (outcome.index() == 1) break;
      auto [receive_error, size] = std::get<0>(outcome);
      // A connected UDP socket reports an ICMP refusal of an earlier datagram here; the
      // server may still answer a retransmission.
      if (receive_error == asio::error::connection_refused) continue;
      if (receive_error) co_return Error::from_os(receive_error);
      if (auto result = read_answer(std::span(answer).first(size), id)) co_return *result;
    }
  }
  // Also reached, with nothing sent, when the limit is zero or negative.
  co_return Error("STUN request timed out");
}

}  // namespace libtessavar::common
