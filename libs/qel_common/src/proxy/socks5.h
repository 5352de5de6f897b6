// The SOCKS5 CONNECT handshake (RFC 1928), with user-name/password authentication (RFC 1929)
// when credentials are given, over a stream already connected to the proxy. The reply is
// read to exactly its length, so every byte after it belongs to the tunnel.
#pragma once

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/proxy/connect_request.h"

namespace qel_common::proxy::socks5 {

// The greeting: no authentication, or user name and password.
std::vector<uint8_t> greeting(bool with_auth);
// The user-name/password request; fails for an empty or longer than 255-byte text.
[[nodiscard]] Result<std::vector<uint8_t>> auth_request(const ProxyAuth& auth);
// The CONNECT request: an IPv4 or IPv6 address, or a domain name for the proxy to resolve.
[[nodiscard]] Result<std::vector<uint8_t>> connect_request(const HandshakeTarget& target);

// Checks of the proxy's answers; each fails with the text of what the proxy said.
[[nodiscard]] Result<void> check_method(std::span<const uint8_t, 2> answer, bool with_auth);
[[nodiscard]] Result<void> check_auth(std::span<const uint8_t, 2> answer);
// The reply's first four bytes: its status, then how many address and port bytes follow
// (for a domain name, the length byte is read first: `domain_length` gives the rest).
[[nodiscard]] Result<size_t> check_reply(std::span<const uint8_t, 4> head);

template <typename AsyncStream>
boost::asio::awaitable<Result<void>> connect(AsyncStream& stream, HandshakeTarget target,
                                             std::optional<ProxyAuth> auth) {
  namespace asio = boost::asio;
  auto send = [&](const std::vector<uint8_t>& bytes) -> asio::awaitable<Result<void>> {
    const auto [error, n] = co_await asio::async_write(stream, asio::buffer(bytes),
                                                       asio::as_tuple(asio::use_awaitable));
    if (error) co_return Error::from_os(error);
    co_return Result<void>{};
  };
  auto receive = [&](std::span<uint8_t> into) -> asio::awaitable<Result<void>> {
    const auto [error, n] = co_await asio::async_read(
        stream, asio::buffer(into.data(), into.size()), asio::as_tuple(asio::use_awaitable));
    if (error) co_return Error::from_os(error);
    co_return Result<void>{};
  };

  const bool with_auth = auth.has_value();
  const auto hello = greeting(with_auth);
  if (auto sent = co_await send(hello); !sent) co_return sent;
  std::array<uint8_t, 2> method{};
  if (auto got = co_await receive(method); !got) co_return got;
  if (auto ok = check_method(method, with_auth); !ok) co_return ok;

  if (with_auth) {
    auto request = auth_request(*auth);
    if (!request) co_return request.error();
    if (auto sent = co_await send(*request); !sent) co_return sent;
    std::array<uint8_t, 2> status{};
    if (auto got = co_await receive(status); !got) co_return got;
    if (auto ok = check_auth(status); !ok) co_return ok;
  }

  auto request = connect_request(target);
  if (!request) co_return request.error();
  if (auto sent = co_await send(*request); !sent) co_return sent;
  std::array<uint8_t, 4> head{};
  if (auto got = co_await receive(head); !got) co_return got;
  auto rest = check_reply(head);
  if (!rest) co_return rest.error();
  // A domain name: its length byte first, then the name and the port.
  if (*rest == 0) {
    std::array<uint8_t, 1> length{};
    if (auto got = co_await receive(length); !got) co_return got;
    rest = size_t{length[0]} + 2;
  }
  std::vector<uint8_t> bound(*rest);
  co_return co_await receive(bound);
}

}  // namespace qel_common::proxy::socks5
