#include "libs/qel_common/src/tcp/frame_driver.h"

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstring>
#include <utility>

#include "libs/qel_common/src/bytes_codec.h"
#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/event_loop_check.h"
#include "libs/qel_common/src/tcp/pending_op.h"

namespace qel_common::tcp {

namespace asio = boost::asio;
using bytes_codec::BytesCodec;
using bytes_codec::FrameOutcome;

namespace {

// Waits until `transport` is ready in `direction` or `deadline` passes, success either way:
// the caller asks the transport again and looks at the deadline last. The readiness wait is
// simply given up at the deadline, as it takes no byte.
asio::awaitable<boost::system::error_code> race_ready(Transport& transport, Direction direction,
                                                      FrameDriver::Deadline deadline) {
  using asio::experimental::awaitable_operators::operator||;
  asio::steady_timer limit(transport.get_executor(), deadline);
  const auto woke = co_await (transport.wait_ready(direction) ||
                              limit.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (woke.index() == 0) co_return std::get<0>(woke);
  // Cancelled rather than expired: the task is being cancelled.
  co_return std::get<0>(std::get<1>(woke));
}

asio::awaitable<boost::system::error_code> wait_ready(
    Transport& transport, Direction direction, std::optional<FrameDriver::Deadline> deadline) {
  if (!deadline) return transport.wait_ready(direction);
  return race_ready(transport, direction, *deadline);
}

bool passed(const std::optional<FrameDriver::Deadline>& deadline) {
  return deadline && std::chrono::steady_clock::now() >= *deadline;
}

}  // namespace

// The transport and what its pending operations use. A transport that can wait for readiness
// is read and written only without waiting, after such a wait, and nothing of it stays
// pending beyond a call. Otherwise at most one read and one write are pending at a time,
// across calls (see PendingOp).
struct FrameDriver::Io {
  explicit Io(std::unique_ptr<Transport> transport_)
      : transport(std::move(transport_)),
        executor(transport->get_executor()),
        read(executor),
        write(executor) {}

  std::unique_ptr<Transport> transport;
  const asio::any_io_executor executor;  // the transport's, asked once
  bytes_codec::FramedReader reader{BUFFER_CAPACITY};
  // Encoded frames not handed to a write yet; appended to while a write is pending.
  ByteBuffer queued{BUFFER_CAPACITY};
  // The bytes the pending write is writing; nothing else touches them meanwhile.
  ByteBuffer in_flight{BUFFER_CAPACITY};
  // While running, the read fills the reader's buffer: nothing else touches it meanwhile.
  PendingOp<Completion> read;
  PendingOp<Completion> write;
};

FrameDriver::FrameDriver(std::unique_ptr<Transport> transport,
                         std::span<const uint8_t> already_read)
    : io_(std::make_shared<Io>(std::move(transport))) {
  while (!already_read.empty()) {
    const auto space = io_->reader.read_space();
    const size_t n = std::min(space.size(), already_read.size());
    std::memcpy(space.data(), already_read.data(), n);
    io_->reader.filled(n);
    already_read = already_read.subspan(n);
  }
}

FrameDriver& FrameDriver::operator=(FrameDriver&& other) noexcept {
  if (this != &other) {
    if (io_) io_->transport->close();
    io_ = std::move(other.io_);
  }
  return *this;
}

FrameDriver::~FrameDriver() {
  // Pending operations end with an error and then let go of `io_`.
  if (io_) io_->transport->close();
}

std::optional<FrameOutcome> FrameDriver::poll() {
  Io* const io = io_.get();
  check_on_event_loop(io->executor);
  for (;;) {
    if (io->read.done()) {
      const Completion done = *io->read.take();
      if (!done.error && done.bytes > 0) {
        io->reader.filled(done.bytes);
      } else if (!done.error || done.error == asio::error::eof) {
        io->reader.ended();
      } else {
        return io->reader.failed(Error::from_os(done.error));
      }
    }
    if (io->read.running()) return std::nullopt;
    if (std::optional<FrameOutcome> outcome = io->reader.poll()) return outcome;
    const auto now = io->transport->read_now(io->reader.read_space());
    if (!now) return std::nullopt;
    io->read.complete(*now);
  }
}

asio::awaitable<std::optional<FrameOutcome>> FrameDriver::wait_next(
    std::optional<Deadline> deadline) {
  Io* const io = io_.get();
  for (;;) {
    if (io->transport->waits_for_readiness()) {
      // The transport has just been asked; the deadline comes last.
      if (passed(deadline)) co_return std::nullopt;
      const auto error = co_await wait_ready(*io->transport, Direction::read, deadline);
      if (error) co_return Error::from_os(error);
    } else {
      if (!io->read.running()) start_read(io_);
      // What arrived wins over the deadline; the read left pending serves the next call.
      const Woke woke = co_await io->read.wait(deadline);
      if (woke == Woke::deadline) co_return std::nullopt;
      if (woke == Woke::cancelled) co_return cancelled_error();
    }
    if (auto outcome = poll()) co_return outcome;
  }
}

asio::awaitable<Result<void>> FrameDriver::send_frame(std::span<const uint8_t> payload,
                                                      std::optional<Deadline> deadline) {
  if (unsent() >= BACK_PRESSURE_BOUNDARY) return flush_then_send(payload, deadline);
  if (payload.size() >= DIRECT_WRITE_FROM) return send_direct(payload, deadline);
  if (auto encoded = BytesCodec::encode(payload, io_->queued); !encoded) {
    return failed_send(std::move(encoded).error());
  }
  return flush(deadline);
}

asio::awaitable<Result<void>> FrameDriver::send_direct(std::span<const uint8_t> payload,
                                                       std::optional<Deadline> deadline) {
  Io* const io = io_.get();
  check_on_event_loop(io->executor);
  std::array<uint8_t, bytes_codec::MAX_HEADER_LEN> header_room;
  const auto header_len = BytesCodec::encode_header(payload.size(), header_room);
  if (!header_len) co_return header_len.error();
  const auto header = std::span<const uint8_t>(header_room).first(*header_len);
  // Only a frame that nothing waits ahead of may go out first.
  std::optional<Completion> now;
  if (unsent() == 0) now = io->transport->write_both_now(header, payload);
  // What the socket did not take waits in the write buffer as an encoded frame does, and
  // after a failed write the whole frame does, as after a failed write of the buffer.
  const size_t written = now && !now->error ? now->bytes : 0;
  if (written < header.size()) io->queued.append(header.subspan(written));
  io->queued.append(payload.subspan(written > header.size() ? written - header.size() : 0));
  if (now && now->error) co_return Error::from_os(now->error);
  if (now && now->bytes == 0) co_return Error(WRITE_ZERO_TEXT);
  co_return co_await flush(deadline);
}

asio::awaitable<Result<void>> FrameDriver::flush_then_send(std::span<const uint8_t> payload,
                                                           std::optional<Deadline> deadline) {
  if (auto flushed = co_await flush(deadline); !flushed) co_return flushed;
  if (auto encoded = BytesCodec::encode(payload, io_->queued); !encoded) co_return encoded;
  co_return co_await flush(deadline);
}

asio::awaitable<Result<void>> FrameDriver::failed_send(Error error) { co_return error; }

ByteBuffer& FrameDriver::queue() { return io_->queued; }

size_t FrameDriver::unsent() const { return io_->queued.size() + io_->in_flight.size(); }

asio::awaitable<Result<void>> FrameDriver::flush(std::optional<Deadline> deadline) {
  Io* const io = io_.get();
  check_on_event_loop(io->executor);
  for (;;) {
    if (io->write.done()) {
      const Completion done = *io->write.take();
      // The bytes not written stay in flight and go out first on the next flush.
      if (done.error) co_return Error::from_os(done.error);
      if (done.bytes == 0) co_return Error(WRITE_ZERO_TEXT);
      io->in_flight.consume(done.bytes);
    }
    if (!io->write.running()) {
      if (io->in_flight.empty()) {
        if (io->queued.empty()) co_return Result<void>{};
        std::swap(io->in_flight, io->queued);
      }
      if (auto now = io->transport->write_now(io->in_flight.bytes())) {
        io->write.complete(*now);
        continue;
      }
      if (io->transport->waits_for_readiness()) {
        if (passed(deadline)) co_return deadline_elapsed();
        const auto error = co_await wait_ready(*io->transport, Direction::write, deadline);
        if (error) co_return Error::from_os(error);
        continue;
      }
      start_write(io_);
    }
    const Woke woke = co_await io->write.wait(deadline);
    if (woke == Woke::deadline) co_return deadline_elapsed();
    if (woke == Woke::cancelled) co_return cancelled_error();
  }
}

void FrameDriver::start_read(const std::shared_ptr<Io>& io) {
  io->read.start();
  io->transport->async_read_some(io->reader.read_space(),
                                 [io](boost::system::error_code error, size_t bytes) {
                                   io->read.complete(Completion{error, bytes});
                                 });
}

void FrameDriver::start_write(const std::shared_ptr<Io>& io) {
  io->write.start();
  io->transport->async_write_some(io->in_flight.bytes(),
                                  [io](boost::system::error_code error, size_t bytes) {
                                    io->write.complete(Completion{error, bytes});
                                  });
}

}  // namespace qel_common::tcp
