// The connection under a `WsFramedStream` and its pending operations: shared between the
// stream, which may be released at any time, and the handlers of the one read and the one
// write that may still be pending, which own the buffers they fill or drain.
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "libs/qel_common/src/tcp/framed_stream.h"
#include "libs/qel_common/src/tcp/pending_op.h"
#include "libs/qel_common/src/websocket/ws_framed_stream.h"

namespace qel_common::websocket {

// The layer right under the WebSocket client. Once the client is closing, because the server
// sent a close frame or broke the protocol, the connection is over whatever the wire does next:
// the close frame the client writes back cannot fail, and the teardown only closes the socket,
// at once. So the client's read ends with the close or the violation, never with the reset,
// broken pipe or wait for the server's end of stream that may follow.
template <typename Next>
class ClosingLayer {
 public:
  using executor_type = typename Next::executor_type;

  explicit ClosingLayer(Next next) : next_(std::move(next)) {}

  // Tells whether the client above is closing; given once its handshake is done, and must
  // stay callable as long as this layer.
  void watch(std::function<bool()> closing) { closing_ = std::move(closing); }

  Next& next_layer() { return next_; }
  const Next& next_layer() const { return next_; }
  executor_type get_executor() noexcept { return next_.get_executor(); }

  template <typename Buffers, typename Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }

  template <typename Buffers, typename Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Buffers& pieces) {
          auto executor = boost::asio::get_associated_executor(handler, next_.get_executor());
          next_.async_write_some(
              pieces, boost::asio::bind_executor(
                          executor, [this, size = boost::asio::buffer_size(pieces),
                                     done = std::move(handler)](boost::system::error_code error,
                                                                std::size_t written) mutable {
                            if (error && closing_ && closing_()) {
                              error = {};
                              written = size;
                            }
                            std::move(done)(error, written);
                          }));
        },
        token, buffers);
  }

 private:
  Next next_;
  std::function<bool()> closing_;
};

// Found by the WebSocket client for its own layer; see ClosingLayer.
template <typename Next, typename Handler>
void async_teardown(boost::beast::role_type, ClosingLayer<Next>& layer, Handler&& handler) {
  boost::system::error_code ignored;
  boost::beast::get_lowest_layer(layer).close(ignored);
  boost::asio::post(layer.get_executor(),
                    boost::beast::bind_front_handler(std::forward<Handler>(handler),
                                                     boost::system::error_code{}));
}

// On the bare socket: the connect's time limit is kept by closing it (see ws_connect.cpp), and
// a timed stream would cost every read and write its bookkeeping.
using PlainWs = boost::beast::websocket::stream<ClosingLayer<boost::asio::ip::tcp::socket>>;
using TlsWs = boost::beast::websocket::stream<
    ClosingLayer<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>>;

struct ReadOutcome {
  boost::system::error_code error;
  bool binary = false;  // else a text message
};

// Every member is used on the connection's event loop only.
struct WsFramedStream::Io {
  Io(PlainWs plain, std::shared_ptr<boost::asio::ssl::context> no_tls);
  Io(TlsWs secure, std::shared_ptr<boost::asio::ssl::context> context);

  // Ends the connection: pending operations complete with an error.
  void close();
  void watch_closing();

  // The TLS context outlives the connection made with it (null for plain connections).
  std::shared_ptr<boost::asio::ssl::context> tls_context;
  std::variant<PlainWs, TlsWs> ws;
  // While running, the read fills `read_buffer` and the write drains `write_buffer`: nothing
  // else touches them meanwhile.
  tcp::PendingOp<ReadOutcome> read;
  boost::beast::flat_buffer read_buffer;
  tcp::PendingOp<boost::system::error_code> write;
  tcp::Bytes write_buffer;

  // A close or a read error was seen: every later read gives the end of the stream.
  bool ended = false;
  // The server's close frame was read. Its reply waits for a send in flight, and when that
  // send fails the read ends with an abort rather than the close; this still tells the close.
  bool close_received = false;
};

// What a new connection needs before its handshake: a message as large as the largest frame
// the TCP stream takes, whole messages on the wire, one write per message, binary messages out.
template <typename Ws>
void configure(Ws& ws);

}  // namespace qel_common::websocket
