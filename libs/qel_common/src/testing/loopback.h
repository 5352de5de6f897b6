// Scripted loopback servers for the network tests: a listener on a free port of 127.0.0.1 or
// [::1] whose accepted sockets the test drives itself, and helpers that write and read bytes
// and frames on them. Only loopback addresses are ever used.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qel_common::testing {

class LoopbackListener {
 public:
  // Listens on `address` (a loopback literal) with `port`, 0 for one of the system's choice;
  // `backlog` is the listen queue's length. Throws when the address cannot be bound.
  explicit LoopbackListener(boost::asio::io_context& io, const std::string& address = "127.0.0.1",
                            int backlog = 16, uint16_t port = 0);

  boost::asio::ip::tcp::endpoint address() const { return acceptor_.local_endpoint(); }
  // "127.0.0.1:port" or "[::1]:port".
  std::string text() const;
  boost::asio::awaitable<boost::asio::ip::tcp::socket> accept();

 private:
  boost::asio::ip::tcp::acceptor acceptor_;
};

// Whether [::1] can be bound here; IPv6 tests skip when it cannot.
bool ipv6_loopback_available();

// The frame of `payload` as the codec writes it.
std::vector<uint8_t> framed(std::span<const uint8_t> payload);
std::vector<uint8_t> bytes_of(const std::string& text);

boost::asio::awaitable<void> write_all(boost::asio::ip::tcp::socket& socket,
                                       std::span<const uint8_t> bytes);
boost::asio::awaitable<std::vector<uint8_t>> read_exactly(boost::asio::ip::tcp::socket& socket,
                                                          size_t count);
// Reads one frame's header and payload (no more), as the codec's reader would.
boost::asio::awaitable<std::vector<uint8_t>> read_frame(boost::asio::ip::tcp::socket& socket);
// Reads frames until one equal to `marker` and gives the first byte of each before it, in the
// order read; each of those is expected (checked) to be `size` copies of its first byte, as
// the send-deadline tests number their frames.
boost::asio::awaitable<std::vector<uint8_t>> read_ids_until(boost::asio::ip::tcp::socket& socket,
                                                            std::span<const uint8_t> marker,
                                                            size_t size);

}  // namespace qel_common::testing
