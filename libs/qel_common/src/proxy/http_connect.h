// The CONNECT handshake over a stream already connected to the proxy (plain TCP, or TLS to an
// HTTPS proxy): the request, then the answer read and checked. On success the stream is a
// tunnel to the target, and the bytes the proxy sent after its answer are handed back to be
// read first by the framed stream built on it.
#pragma once

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <optional>
#include <vector>

#include "libs/qel_common/src/proxy/connect_answer.h"
#include "libs/qel_common/src/proxy/connect_request.h"
#include "libs/qel_common/src/proxy/proxy_error.h"

namespace qel_common::proxy {

// The bytes after the answer's empty line, or the handshake's error. Not bounded in time here:
// callers run it under `qel_common::timeout`.
template <typename AsyncStream>
boost::asio::awaitable<ProxyResult<std::vector<uint8_t>>> http_connect(
    AsyncStream& stream, HandshakeTarget target, std::optional<ProxyAuth> auth) {
  namespace asio = boost::asio;
  const auto [host, port] = get_domain_and_port(target);
  const std::string request = make_request(host, port, auth);
  const auto [write_error, written] = co_await asio::async_write(
      stream, asio::buffer(request), asio::as_tuple(asio::use_awaitable));
  if (write_error) co_return ProxyError::io(Error::from_os(write_error));

  AnswerReader reader;
  // One read takes at most this much; the reader refuses a header past 4,096 bytes.
  std::array<uint8_t, 8192> chunk;
  for (;;) {
    const auto [read_error, got] =
        co_await stream.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (read_error == asio::error::eof) co_return reader.ended();
    if (read_error) co_return ProxyError::io(Error::from_os(read_error));
    auto step = reader.feed({chunk.data(), got});
    if (!step) continue;
    if (!*step) co_return step->error();
    break;
  }
  const auto code = parse_answer(reader.header());
  if (!code) co_return code.error();
  if (*code != 200) co_return ProxyError::with_number(ProxyError::Kind::HttpCode200, *code);
  co_return reader.take_rest();
}

}  // namespace qel_common::proxy
