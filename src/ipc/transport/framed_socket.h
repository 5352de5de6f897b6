// One stream socket framed by `BytesCodec`: the byte level of a local-channel connection,
// which `ConnectionTmpl` completes with the message JSON. It runs on the framed-connection
// driver of the network streams, so a read cut off by its time limit loses no byte for the
// same reason there and here; this adds the local channel's forms of reading and sending.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "libs/qel_common/src/byte_buffer.h"
#include "libs/qel_common/src/bytes_codec.h"
#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/framed_reader.h"
#include "libs/qel_common/src/tcp/frame_driver.h"
#include "libs/qel_common/src/tcp/transport.h"
#include "src/ipc/transport/local_socket.h"

namespace libtessavar::ipc {

// Belongs to the one task that owns the connection, on that task's event loop: a send and a
// read are never in progress at the same time. The steps that touch the socket check the loop.
template <typename Stream>
class FramedSocket {
 public:
  using Deadline = qel_common::tcp::FrameDriver::Deadline;

  // Takes over a connected socket; cannot fail.
  explicit FramedSocket(Stream stream)
      : FramedSocket(std::make_unique<qel_common::tcp::AsioTransport<Stream>>(std::move(stream))) {}

  // Appends one frame and writes out the write buffer. Success means the frame and whatever
  // earlier sends left before it were handed to the socket. A send abandoned while it waits
  // keeps its bytes, which go out ahead of the next frame.
  [[nodiscard]] boost::asio::awaitable<qel_common::Result<void>> send_frame(
      std::span<const uint8_t> payload) {
    return driver_.send_frame(payload, std::nullopt);
  }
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
  next_frame(std::optional<Deadline> deadline, Take take) {
    std::optional<qel_common::bytes_codec::FrameOutcome> outcome = driver_.poll();
    if (!outcome) outcome = co_await driver_.wait_next(deadline);
    if (!outcome) co_return take(qel_common::deadline_elapsed());
    co_return take(std::move(*outcome));
  }

  Stream& stream() { return *stream_; }

 private:
  explicit FramedSocket(std::unique_ptr<qel_common::tcp::AsioTransport<Stream>> transport)
      : stream_(&transport->stream()), driver_(std::move(transport)) {}

  // Owned by the driver's transport, which lives as long as this object.
  Stream* stream_;
  qel_common::tcp::FrameDriver driver_;
  // A payload written while the write buffer is over its boundary; one that grew past
  // BUFFER_CAPACITY is released when the next is written.
  qel_common::ByteBuffer aside_;
};

template <typename Stream>
template <typename Write>
boost::asio::awaitable<qel_common::Result<void>> FramedSocket<Stream>::send_written_frame(
    Write&& write) {
  using qel_common::bytes_codec::BytesCodec;
  using qel_common::tcp::BACK_PRESSURE_BOUNDARY;
  using qel_common::tcp::BUFFER_CAPACITY;
  if (driver_.unsent() >= BACK_PRESSURE_BOUNDARY) {
    if (aside_.capacity() > BUFFER_CAPACITY) aside_ = qel_common::ByteBuffer();
    aside_.consume(aside_.size());
    write(aside_);
    return send_frame(aside_.bytes());
  }
  qel_common::ByteBuffer& queue = driver_.queue();
  const size_t frame = BytesCodec::begin_frame(queue);
  write(queue);
  if (auto framed = BytesCodec::end_frame(queue, frame); !framed) {
    return qel_common::tcp::FrameDriver::failed_send(std::move(framed).error());
  }
  return driver_.flush(std::nullopt);
}

extern template class FramedSocket<LocalSocket>;

}  // namespace libtessavar::ipc
