#include "libs/qel_common/src/websocket/ws_framed_stream.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <type_traits>
#include <utility>

#include "libs/qel_common/src/bytes_codec.h"
#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/event_loop_check.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/websocket/partial_segments.h"
#include "libs/qel_common/src/websocket/ws_io.h"

namespace qel_common::websocket {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
constexpr char LOG_TARGET[] = "qel_common::websocket";
// Touched only as far as the largest message sent fills it.
constexpr size_t WRITE_BUFFER_BYTES = 1024 * 1024;

using tcp::Woke;

// Why a call stops without the outcome of its operation, if it does.
std::optional<Error> stopped(Woke woke) {
  if (woke == Woke::deadline) return deadline_elapsed();
  if (woke == Woke::cancelled) return tcp::cancelled_error();
  return std::nullopt;
}

// The promise of one event loop, checked as the TCP frame driver checks its own: a read or send
// from a thread that is not running the connection's loop aborts.
void check_on_loop(WsFramedStream::Io& io) {
  std::visit([](auto& ws) { check_on_event_loop(ws.get_executor()); }, io.ws);
}

void start_read(const std::shared_ptr<WsFramedStream::Io>& io) {
  io->read.start();
  std::visit(
      [&](auto& ws) {
        ws.async_read(io->read_buffer, [io, &ws](boost::system::error_code error, size_t) {
          io->read.complete(ReadOutcome{error, ws.got_binary()});
        });
      },
      io->ws);
}

// A TLS stream writes a message one record at a time; holding partial segments back until
// the last record is written makes the message leave as one write would.
void start_write(const std::shared_ptr<WsFramedStream::Io>& io) {
  io->write.start();
  std::visit(
      [&](auto& ws) {
        constexpr bool in_records = std::is_same_v<std::decay_t<decltype(ws)>, TlsWs>;
        if (in_records) hold_partial_segments(beast::get_lowest_layer(ws), true);
        ws.async_write(asio::buffer(io->write_buffer),
                       [io, &ws](boost::system::error_code error, size_t) {
                         if (in_records) {
                           hold_partial_segments(beast::get_lowest_layer(ws), false);
                         }
                         io->write.complete(error);
                       });
      },
      io->ws);
}

}  // namespace

template <typename Ws>
void configure(Ws& ws) {
  // The sealed payload rides inside the message, so the largest frame the TCP stream accepts
  // fits one message here too.
  ws.read_message_max(bytes_codec::DEFAULT_MAX_PACKET_LENGTH);
  ws.auto_fragment(false);
  ws.binary(true);
  // A client masks every message into this buffer and writes it a buffer at a time. With
  // Nagle's algorithm on, a message cut into pieces smaller than a segment waits for the
  // peer's delayed acknowledgement after the first piece; one buffer per message avoids that,
  // and larger messages go out in pieces far above a segment, which Nagle never holds.
  ws.write_buffer_bytes(WRITE_BUFFER_BYTES);
}
template void configure(PlainWs&);
template void configure(TlsWs&);

WsFramedStream::Io::Io(PlainWs plain, std::shared_ptr<asio::ssl::context> no_tls)
    : tls_context(std::move(no_tls)),
      ws(std::move(plain)),
      read(std::get<0>(ws).get_executor()),
      write(std::get<0>(ws).get_executor()) {
  watch_closing();
}

WsFramedStream::Io::Io(TlsWs secure, std::shared_ptr<asio::ssl::context> context)
    : tls_context(std::move(context)),
      ws(std::move(secure)),
      read(std::get<1>(ws).get_executor()),
      write(std::get<1>(ws).get_executor()) {
  watch_closing();
}

// After the handshake the client is open until it starts closing; the connection lives in
// this object, so the layer under it and the client's callback may refer to it.
void WsFramedStream::Io::watch_closing() {
  std::visit(
      [this](auto& held) {
        held.next_layer().watch([&held] { return !held.is_open(); });
        held.control_callback([this](beast::websocket::frame_type kind, beast::string_view) {
          if (kind == beast::websocket::frame_type::close) close_received = true;
        });
      },
      ws);
}

void WsFramedStream::Io::close() {
  std::visit(
      [](auto& held) {
        boost::system::error_code ignored;
        beast::get_lowest_layer(held).close(ignored);
      },
      ws);
}

WsFramedStream::WsFramedStream(std::shared_ptr<Io> io, tcp::SocketAddress peer,
                               uint64_t send_timeout_ms)
    : io_(std::move(io)), recorded_addr_(peer), send_timeout_ms_(send_timeout_ms) {}

WsFramedStream::WsFramedStream(WsFramedStream&& other) noexcept = default;
WsFramedStream& WsFramedStream::operator=(WsFramedStream&& other) noexcept {
  if (this != &other) {
    if (io_) io_->close();
    io_ = std::move(other.io_);
    recorded_addr_ = other.recorded_addr_;
    encrypt_ = std::move(other.encrypt_);
    send_timeout_ms_ = other.send_timeout_ms_;
  }
  return *this;
}

// Closing the socket ends what is pending; the handlers hold the connection until then.
WsFramedStream::~WsFramedStream() {
  if (io_) io_->close();
}

asio::awaitable<tcp::Frame> WsFramedStream::next() {
  auto got = co_await read(std::nullopt);
  co_return std::move(*got);
}

asio::awaitable<std::optional<tcp::Frame>> WsFramedStream::next_before(Deadline deadline) {
  return read(deadline);
}

asio::awaitable<std::optional<tcp::Frame>> WsFramedStream::read(std::optional<Deadline> deadline) {
  Io& io = *io_;
  check_on_loop(io);
  const std::optional<tcp::Frame> end_of_stream(std::in_place);
  if (io.ended) co_return end_of_stream;
  if (!io.read.done() && !io.read.running()) start_read(io_);
  const Woke woke = co_await io.read.wait(deadline);
  if (woke == Woke::deadline) co_return std::nullopt;
  if (woke == Woke::cancelled) co_return tcp::Frame(tcp::cancelled_error());
  const auto [error, binary] = *io.read.take();
  const auto data = io.read_buffer.cdata();
  const auto* first = static_cast<const uint8_t*>(data.data());
  tcp::Bytes message(first, first + data.size());
  io.read_buffer.clear();

  if (error == beast::websocket::error::closed || (error && io.close_received)) {
    io.ended = true;
    co_return end_of_stream;
  }
  if (error) {
    io.ended = true;
    QEL_ERROR(LOG_TARGET, "{}", error.message());
    co_return tcp::Frame(Error::format("WebSocket protocol error: {}", error.message()));
  }
  if (!binary) {
    if (encrypt_) co_return tcp::Frame(Error(TEXT_AFTER_KEY_TEXT));
    co_return tcp::Frame(std::move(message));
  }
  if (encrypt_) {
    if (auto opened = encrypt_->dec(message); !opened) co_return tcp::Frame(opened.error());
  }
  co_return tcp::Frame(std::move(message));
}

asio::awaitable<Result<void>> WsFramedStream::send_raw(tcp::Bytes payload) {
  if (encrypt_) payload = encrypt_->seal(payload);
  return send_bytes(std::move(payload));
}

asio::awaitable<Result<void>> WsFramedStream::send_bytes(tcp::Bytes message) {
  Io& io = *io_;
  check_on_loop(io);
  std::optional<Deadline> deadline;
  if (send_timeout_ms_ > 0) deadline = deadline_after(send_timeout_ms_);

  // A message an earlier send left pending goes out first.
  if (io.write.running()) {
    if (auto stop = stopped(co_await io.write.wait(deadline))) co_return *stop;
  }
  if (auto earlier = io.write.take(); earlier && *earlier) {
    co_return Error::format("WebSocket error: {}", earlier->message());
  }

  io.write_buffer = std::move(message);
  start_write(io_);
  if (auto stop = stopped(co_await io.write.wait(deadline))) co_return *stop;
  if (auto error = *io.write.take()) {
    co_return Error::format("WebSocket error: {}", error.message());
  }
  co_return Result<void>{};
}

}  // namespace qel_common::websocket
