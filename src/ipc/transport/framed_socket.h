// One stream socket framed by `BytesCodec`: the byte level of a local-channel connection,
// which `ConnectionTmpl` completes with the message JSON. Frames go out whole before a send
// returns; reads wait for readiness and then read, so a read cut off by its time limit loses
// no byte.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "libs/qel_common/src/byte_buffer.h"
#include "libs/qel_common/src/bytes_codec.h"
#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/event_loop_check.h"
#include "libs/qel_common/src/framed_reader.h"
#include "src/ipc/transport/local_socket.h"

namespace libtessavar::ipc {

// Both buffers start with room for one ordinary message; they grow as needed.
inline constexpr size_t BUFFER_CAPACITY = 8192;
// A send first writes out what earlier, abandoned sends left once this much waits.
inline constexpr size_t BACK_PRESSURE_BOUNDARY = 8192;
inline constexpr char WRITE_ZERO_TEXT[] = "failed to write frame to transport";

// Belongs to the one task that owns the connection, on that task's event loop: a send and a
// read are never in progress at the same time. The steps that touch the socket check the loop.
template <typename Stream>
class FramedSocket {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Takes over a connected socket; cannot fail.
  explicit FramedSocket(Stream stream);

  // Appends one frame and writes out the write buffer. Success means the frame and whatever
  // earlier sends left before it were handed to the socket. A send abandoned while it waits
  // keeps its bytes, which go out ahead of the next frame.
  [[nodiscard]] boost::asio::awaitable<qel_common::Result<void>> send_frame(
      std::span<const uint8_t> payload);
  // As `send_frame`, for a payload that `write(ByteBuffer&)` appends at the call, straight into
  // the write buffer so that it is never copied; what it refers to need not outlive the call.
  // While earlier, abandoned sends have left BACK_PRESSURE_BOUNDARY bytes or more, the payload
  // is written aside and the frame waits for them, as with `send_frame`.
  template <typename Write>
  [[nodiscard]] boost::asio::awaitable<qel_common::Result<void>> send_written_frame(Write&& write);

  // The next frame, the end of the stream, or an error, handed to `take`, whose result is
  // the result: a frame is a view of the read buffer, valid only during that call. With a
  // deadline, "deadline has elapsed" is handed over once it has passed while no outcome is
  // there yet; bytes of a partly received frame stay buffered for the next call.
  template <typename Take>
  [[nodiscard]] boost::asio::awaitable<
      std::invoke_result_t<Take&, qel_common::bytes_codec::FrameOutcome>>
  next_frame(std::optional<Deadline> deadline, Take take);

  Stream& stream() { return stream_; }

 private:
  // Hands the socket what it takes now, without waiting: true once the write buffer is empty.
  qel_common::Result<bool> write_ready();
  boost::asio::awaitable<qel_common::Result<void>> flush();
  // The outcome that the buffered bytes and what the socket holds now decide; nothing while
  // the socket has no byte for us yet.
  std::optional<qel_common::bytes_codec::FrameOutcome> read_ready();
  // Waits until the socket is readable or, with a deadline, until that deadline has passed
  // (success too: the caller then asks the socket first and the deadline last).
  boost::asio::awaitable<qel_common::Result<void>> wait_readable(std::optional<Deadline> deadline);

  // Gives `error` when awaited, for a send that failed before anything was to be written.
  static boost::asio::awaitable<qel_common::Result<void>> failed(qel_common::Error error) {
    co_return error;
  }

  Stream stream_;
  qel_common::bytes_codec::FramedReader reader_{BUFFER_CAPACITY};
  qel_common::ByteBuffer write_buffer_{BUFFER_CAPACITY};
  // A payload written while the write buffer is over its boundary; one that grew past
  // BUFFER_CAPACITY is released when the next is written.
  qel_common::ByteBuffer aside_;
};

template <typename Stream>
FramedSocket<Stream>::FramedSocket(Stream stream) : stream_(std::move(stream)) {
  // Reads and writes are tried first and waited for only when the socket has nothing.
  boost::system::error_code ec;
  stream_.non_blocking(true, ec);
  if (ec) std::abort();  // only fails for a socket that is not open
}

template <typename Stream>
boost::asio::awaitable<qel_common::Result<void>> FramedSocket<Stream>::send_frame(
    std::span<const uint8_t> payload) {
  qel_common::check_on_event_loop(stream_.get_executor());
  if (write_buffer_.size() >= BACK_PRESSURE_BOUNDARY) {
    if (auto flushed = co_await flush(); !flushed) co_return flushed;
  }
  if (auto encoded = qel_common::bytes_codec::BytesCodec::encode(payload, write_buffer_);
      !encoded) {
    co_return encoded;
  }
  // The socket usually takes the whole frame at once; only a full one makes the send wait.
  const auto written = write_ready();
  if (!written) co_return written.error();
  if (*written) co_return qel_common::Result<void>{};
  co_return co_await flush();
}

template <typename Stream>
template <typename Write>
boost::asio::awaitable<qel_common::Result<void>> FramedSocket<Stream>::send_written_frame(
    Write&& write) {
  using qel_common::bytes_codec::BytesCodec;
  if (write_buffer_.size() >= BACK_PRESSURE_BOUNDARY) {
    if (aside_.capacity() > BUFFER_CAPACITY) aside_ = qel_common::ByteBuffer();
    aside_.consume(aside_.size());
    write(aside_);
    return send_frame(aside_.bytes());
  }
  const size_t frame = BytesCodec::begin_frame(write_buffer_);
  write(write_buffer_);
  if (auto framed = BytesCodec::end_frame(write_buffer_, frame); !framed) {
    return failed(std::move(framed).error());
  }
  return flush();
}

template <typename Stream>
qel_common::Result<bool> FramedSocket<Stream>::write_ready() {
  while (!write_buffer_.empty()) {
    const auto pending = write_buffer_.bytes();
    boost::system::error_code ec;
    const size_t written =
        stream_.write_some(boost::asio::buffer(pending.data(), pending.size()), ec);
    if (ec == boost::asio::error::would_block) return false;
    if (ec) return qel_common::Error::from_os(ec);
    if (written == 0) return qel_common::Error(WRITE_ZERO_TEXT);
    write_buffer_.consume(written);
  }
  return true;
}

template <typename Stream>
boost::asio::awaitable<qel_common::Result<void>> FramedSocket<Stream>::flush() {
  namespace asio = boost::asio;
  qel_common::check_on_event_loop(stream_.get_executor());
  for (;;) {
    const auto written = write_ready();
    if (!written) co_return written.error();
    if (*written) co_return qel_common::Result<void>{};
    const auto [wait_error] =
        co_await stream_.async_wait(Stream::wait_write, asio::as_tuple(asio::use_awaitable));
    if (wait_error) co_return qel_common::Error::from_os(wait_error);
  }
}

template <typename Stream>
template <typename Take>
boost::asio::awaitable<std::invoke_result_t<Take&, qel_common::bytes_codec::FrameOutcome>>
FramedSocket<Stream>::next_frame(std::optional<Deadline> deadline, Take take) {
  qel_common::check_on_event_loop(stream_.get_executor());
  for (;;) {
    // On every wake the buffered bytes and the socket come first, the deadline last.
    if (auto outcome = read_ready()) co_return take(std::move(*outcome));
    if (auto woke = co_await wait_readable(deadline); !woke) co_return take(woke.error());
  }
}

template <typename Stream>
std::optional<qel_common::bytes_codec::FrameOutcome> FramedSocket<Stream>::read_ready() {
  for (;;) {
    if (auto outcome = reader_.poll()) return outcome;
    const auto space = reader_.read_space();
    boost::system::error_code ec;
    const size_t read = stream_.read_some(boost::asio::buffer(space.data(), space.size()), ec);
    if (!ec) {
      reader_.filled(read);
    } else if (ec == boost::asio::error::eof) {
      reader_.ended();
    } else if (ec == boost::asio::error::would_block) {
      return std::nullopt;
    } else {
      return reader_.failed(qel_common::Error::from_os(ec));
    }
  }
}

template <typename Stream>
boost::asio::awaitable<qel_common::Result<void>> FramedSocket<Stream>::wait_readable(
    std::optional<Deadline> deadline) {
  namespace asio = boost::asio;
  using asio::experimental::awaitable_operators::operator||;
  // Only readiness is waited for, never a read: a wait that loses the race to the timer has
  // taken no byte.
  boost::system::error_code wait_error;
  if (!deadline) {
    std::tie(wait_error) =
        co_await stream_.async_wait(Stream::wait_read, asio::as_tuple(asio::use_awaitable));
  } else {
    if (std::chrono::steady_clock::now() >= *deadline) co_return qel_common::deadline_elapsed();
    asio::steady_timer timer(stream_.get_executor(), *deadline);
    const auto woke =
        co_await (stream_.async_wait(Stream::wait_read, asio::as_tuple(asio::use_awaitable)) ||
                  timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    std::tie(wait_error) = woke.index() == 0 ? std::get<0>(woke) : std::get<1>(woke);
  }
  if (wait_error) co_return qel_common::Error::from_os(wait_error);
  co_return qel_common::Result<void>{};
}

extern template class FramedSocket<LocalSocket>;

}  // namespace libtessavar::ipc
