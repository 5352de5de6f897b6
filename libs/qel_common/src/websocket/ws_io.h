// The connection under a `WsFramedStream` and its pending operations: shared between the
// stream, which may be released at any time, and the handlers of the one read and the one
// write that may still be pending, which own the buffers they fill or drain.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/system/error_code.hpp>
#include <memory>
#include <optional>
#include <variant>

#include "libs/qel_common/src/tcp/framed_stream.h"
#include "libs/qel_common/src/websocket/ws_framed_stream.h"

namespace qel_common::websocket {

using PlainWs = boost::beast::websocket::stream<boost::beast::tcp_stream>;
using TlsWs = boost::beast::websocket::stream<boost::asio::ssl::stream<boost::beast::tcp_stream>>;

// Every member is used on the connection's event loop only.
struct WsFramedStream::Io {
  Io(PlainWs plain, std::shared_ptr<boost::asio::ssl::context> no_tls);
  Io(TlsWs secure, std::shared_ptr<boost::asio::ssl::context> context);

  // Ends the connection: pending operations complete with an error.
  void close();

  // The TLS context outlives the connection made with it (null for plain connections).
  std::shared_ptr<boost::asio::ssl::context> tls_context;
  std::variant<PlainWs, TlsWs> ws;
  // Cancelled whenever an operation completes, to wake the call waiting for it.
  boost::asio::steady_timer wake;

  bool reading = false;
  std::optional<boost::system::error_code> read_done;
  bool read_binary = false;
  boost::beast::flat_buffer read_buffer;

  bool writing = false;
  std::optional<boost::system::error_code> write_done;
  tcp::Bytes write_buffer;

  // A close or a read error was seen: every later read gives the end of the stream.
  bool ended = false;
};

// What a new connection needs before its handshake: a message as large as the largest frame
// the TCP stream takes, whole messages on the wire, one write per message, binary messages out.
template <typename Ws>
void configure(Ws& ws);

}  // namespace qel_common::websocket
