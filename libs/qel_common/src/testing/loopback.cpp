/*
 * Implements the server side of the network tests: a listener, and coroutines that move bytes and
 * frames over its accepted sockets. `read_ids_until` reads through `read_frame`, which reads
 * through `read_exactly`, so no byte past the current frame leaves the socket. A socket error, an
 * early close by the peer included, is thrown from the awaited call.
 */
#include "libs/qel_common/src/testing/loopback.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>

#include "libs/qel_common/src/byte_buffer.h"
#include "libs/qel_common/src/bytes_codec.h"

namespace qel_common::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

LoopbackListener::LoopbackListener(asio::io_context& io, const std::string& address, int backlog,
                                   uint16_t port)
    : acceptor_(io) {
  const tcp::endpoint at(asio::ip::make_address(address), port);
  acceptor_.open(at.protocol());
  acceptor_.bind(at);
  acceptor_.listen(backlog);
}

std::string LoopbackListener::text() const {
  const auto at = address();
  if (at.address().is_v6()) return fmt::format("[{}]:{}", at.address().to_string(), at.port());
  return fmt::format("{}:{}", at.address().to_string(), at.port());
}

asio::awaitable<tcp::socket> LoopbackListener::accept() {
  co_return co_await acceptor_.async_accept(asio::use_awaitable);
}

bool ipv6_loopback_available() {
  asio::io_context io;
  boost::system::error_code error;
  tcp::acceptor acceptor(io);
  // Both steps report through `error`, so a system without IPv6 gives false instead of an
  // exception.
  acceptor.open(tcp::v6(), error);
  if (!error) acceptor.bind(tcp::endpoint(asio::ip::address_v6::loopback(), 0), error);
  return !error;
}

std::vector<uint8_t> framed(std::span<const uint8_t> payload) {
  ByteBuffer out;
  if (!bytes_codec::BytesCodec::encode(payload, out)) std::abort();
  return {out.bytes().begin(), out.bytes().end()};
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

asio::awaitable<void> write_all(tcp::socket& socket, std::span<const uint8_t> bytes) {
  co_await asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()), asio::use_awaitable);
}

asio::awaitable<std::vector<uint8_t>> read_exactly(tcp::socket& socket, size_t count) {
  std::vector<uint8_t> bytes(count);
  co_await asio::async_read(socket, asio::buffer(bytes), asio::use_awaitable);
  co_return bytes;
}

asio::awaitable<std::vector<uint8_t>> read_frame(tcp::socket& socket) {
  std::vector<uint8_t> header = co_await read_exactly(socket, 1);
  // The low two bits of the first byte hold the header's length less one: 0x91 & 3 is 1, so that
  // header has two bytes.
  const size_t header_len = (header[0] & 3) + 1;
  if (header_len > 1) {
    const auto rest = co_await read_exactly(socket, header_len - 1);
    header.insert(header.end(), rest.begin(), rest.end());
  }
  uint32_t value = 0;
  // Little-endian, with the two length bits still at the bottom; the shift below drops them. Bytes
  // 0x91 0x01 give 401, and 401 >> 2 is a payload of 100 bytes.
  for (size_t i = 0; i < header_len; ++i) value |= uint32_t{header[i]} << (8 * i);
  co_return co_await read_exactly(socket, value >> 2);
}

asio::awaitable<std::vector<uint8_t>> read_ids_until(tcp::socket& socket,
                                                     std::span<const uint8_t> marker, size_t size) {
  std::vector<uint8_t> ids;
  for (;;) {
    const auto frame = co_await read_frame(socket);
    // Compared before the checks, so the marker may have another size and adds no id.
    if (std::ranges::equal(frame, marker)) co_return ids;
    // A failed expectation is recorded and reading goes on. With `size` 3, the frame 5 5 5 passes
    // and gives the id 5.
    EXPECT_EQ(frame.size(), size);
    EXPECT_EQ(static_cast<size_t>(std::count(frame.begin(), frame.end(), frame[0])), size);
    ids.push_back(frame[0]);
  }
}

}  // namespace qel_common::testing
