// The engine under every length-prefixed connection, the outgoing streams and the local
// channel alike: frames read and written over a `Transport`, time limits included. A limit
// only ever stops the waiting: a wait for readiness, which moves no byte, is given up; a read
// or write, which does, stays pending for the next call. So nothing cut short loses a byte.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "libs/qel_common/src/byte_buffer.h"
#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/framed_reader.h"
#include "libs/qel_common/src/tcp/transport.h"

namespace qel_common::tcp {

// Both buffers start with room for one ordinary frame and grow as needed.
inline constexpr size_t BUFFER_CAPACITY = 8192;
// A send first writes out what earlier sends left once this much waits.
inline constexpr size_t BACK_PRESSURE_BOUNDARY = 8192;
// A payload this large, sent while nothing else waits, goes to the socket straight from the
// caller's bytes behind its header, when the transport takes writes without waiting; only
// what the socket does not take is copied into the write buffer. A smaller one is not worth
// a second piece in the write.
inline constexpr size_t DIRECT_WRITE_FROM = 16 * 1024;
inline constexpr char WRITE_ZERO_TEXT[] = "failed to write frame to transport";

// Owned by one task on the event loop of the transport's executor, which every awaited step
// checks: reads and sends never run at the same time. Releasing it closes the transport.
class FrameDriver {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // `already_read` are bytes of the stream that a handshake read before the framing began;
  // they are read first.
  explicit FrameDriver(std::unique_ptr<Transport> transport,
                       std::span<const uint8_t> already_read = {});
  FrameDriver(FrameDriver&& other) noexcept = default;
  FrameDriver& operator=(FrameDriver&& other) noexcept;
  ~FrameDriver();

  // The outcome that the buffered bytes and what the transport holds now decide, without
  // waiting; nothing when there is none yet. A frame is a view of the read buffer, valid
  // until the driver is next used.
  std::optional<bytes_codec::FrameOutcome> poll();
  // Once `poll` gave nothing: waits for the next outcome, or gives nothing once `deadline`
  // has passed without one. On every wake the buffered bytes and what the transport holds
  // come first, the deadline last. (Reads are split in two so that a frame already there
  // costs no coroutine of its own.)
  [[nodiscard]] boost::asio::awaitable<std::optional<bytes_codec::FrameOutcome>> wait_next(
      std::optional<Deadline> deadline);

  // Encodes `payload` as one frame and writes it out with whatever earlier sends left before
  // it. Once BACK_PRESSURE_BOUNDARY bytes wait, those go out first (a send that runs out of
  // time then drops the frame). `payload` must stay valid until the send ends then and when
  // it holds DIRECT_WRITE_FROM bytes or more; otherwise it is encoded at the call.
  [[nodiscard]] boost::asio::awaitable<Result<void>> send_frame(std::span<const uint8_t> payload,
                                                                std::optional<Deadline> deadline);
  // Frames encoded here go out with the next flush, after what is already waiting.
  ByteBuffer& queue();
  // Bytes encoded but not yet taken by the transport.
  size_t unsent() const;
  // Writes out everything encoded. Past `deadline` it fails with "deadline has elapsed"; the
  // bytes not yet written stay and go out first.
  [[nodiscard]] boost::asio::awaitable<Result<void>> flush(std::optional<Deadline> deadline);
  // Gives `error` when awaited, for a send that failed before anything was to be written.
  static boost::asio::awaitable<Result<void>> failed_send(Error error);

 private:
  struct Io;

  boost::asio::awaitable<Result<void>> flush_then_send(std::span<const uint8_t> payload,
                                                       std::optional<Deadline> deadline);
  boost::asio::awaitable<Result<void>> send_direct(std::span<const uint8_t> payload,
                                                   std::optional<Deadline> deadline);

  static void start_read(const std::shared_ptr<Io>& io);
  static void start_write(const std::shared_ptr<Io>& io);

  // Shared with the transport's pending operations, which may outlive the driver: they hold
  // the buffers they fill or drain.
  std::shared_ptr<Io> io_;
};

}  // namespace qel_common::tcp
