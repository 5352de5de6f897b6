#include "libs/qel_common/src/tcp/framed_stream.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstring>
#include <utility>

#include "libs/qel_common/src/byte_buffer.h"
#include "libs/qel_common/src/bytes_codec.h"
#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/framed_reader.h"
#include "libs/qel_common/src/tcp/connect_socket.h"
#include "libs/qel_common/src/timeout.h"

namespace qel_common::tcp {

namespace asio = boost::asio;
using bytes_codec::BytesCodec;
using bytes_codec::FrameOutcome;

namespace {

// Waits until `wake` is cancelled, as a completing operation does, or `deadline` passes.
asio::awaitable<void> wait(asio::steady_timer& wake,
                           std::optional<FramedStream::Deadline> deadline) {
  using asio::experimental::awaitable_operators::operator||;
  if (!deadline) {
    co_await wake.async_wait(asio::as_tuple(asio::use_awaitable));
    co_return;
  }
  asio::steady_timer limit(wake.get_executor(), *deadline);
  co_await (wake.async_wait(asio::as_tuple(asio::use_awaitable)) ||
            limit.async_wait(asio::as_tuple(asio::use_awaitable)));
}

bool passed(const std::optional<FramedStream::Deadline>& deadline) {
  return deadline && std::chrono::steady_clock::now() >= *deadline;
}

asio::awaitable<bool> cancelled() {
  const auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

Error aborted() {
  return Error::from_os(boost::system::error_code(asio::error::operation_aborted));
}

}  // namespace

// The transport and what its pending operations use. At most one read and one write are
// pending at a time; each records its completion here and cancels its wake timer, which
// wakes the task that waits for it, if any.
struct FramedStream::Io {
  explicit Io(std::unique_ptr<Transport> transport_)
      : transport(std::move(transport_)),
        read_wake(transport->get_executor(), asio::steady_timer::time_point::max()),
        write_wake(transport->get_executor(), asio::steady_timer::time_point::max()) {}

  std::unique_ptr<Transport> transport;
  bytes_codec::FramedReader reader{BUFFER_CAPACITY};
  // Encoded frames not handed to a write yet; appended to while a write is pending.
  ByteBuffer queued{BUFFER_CAPACITY};
  // The bytes the pending write is writing; nothing else touches them meanwhile.
  ByteBuffer in_flight{BUFFER_CAPACITY};
  bool reading = false;
  std::optional<Completion> read_done;
  bool writing = false;
  std::optional<Completion> write_done;
  asio::steady_timer read_wake;
  asio::steady_timer write_wake;
};

FramedStream::FramedStream(std::unique_ptr<Transport> transport, SocketAddress recorded_addr,
                           std::span<const uint8_t> already_read)
    : io_(std::make_shared<Io>(std::move(transport))), recorded_addr_(recorded_addr) {
  while (!already_read.empty()) {
    const auto space = io_->reader.read_space();
    const size_t n = std::min(space.size(), already_read.size());
    std::memcpy(space.data(), already_read.data(), n);
    io_->reader.filled(n);
    already_read = already_read.subspan(n);
  }
}

FramedStream::FramedStream(FramedStream&& other) noexcept = default;

FramedStream& FramedStream::operator=(FramedStream&& other) noexcept {
  if (this != &other) {
    if (io_) io_->transport->close();
    io_ = std::move(other.io_);
    recorded_addr_ = other.recorded_addr_;
    encrypt_ = std::move(other.encrypt_);
    send_timeout_ms_ = other.send_timeout_ms_;
  }
  return *this;
}

FramedStream::~FramedStream() {
  // Pending operations end with an error and then let go of `io_`.
  if (io_) io_->transport->close();
}

asio::awaitable<Result<FramedStream>> FramedStream::new_(Target target,
                                                         std::optional<SocketAddress> local,
                                                         uint64_t ms) {
  const auto addresses = co_await resolve_target(target);
  if (!addresses) co_return addresses.error();
  const auto executor = co_await asio::this_coro::executor;
  for (const SocketAddress& address : *addresses) {
    const SocketAddress bind_to = local ? *local : SocketAddress(address.protocol(), 0);
    auto socket = new_socket(executor, bind_to);
    if (!socket) continue;
    // Every address gets the whole limit; the failures of single attempts are not reported.
    auto connected = co_await timeout(ms, connect_socket(std::move(*socket), address));
    if (!connected) continue;
    boost::system::error_code error;
    connected->set_option(asio::ip::tcp::no_delay(true), error);
    const SocketAddress local_address = connected->local_endpoint(error);
    if (error) co_return Error::from_os(error);
    co_return FramedStream(make_transport(std::move(*connected)), local_address);
  }
  co_return Error::format("Failed to connect to {}", target_text(target));
}

asio::awaitable<Frame> FramedStream::next() { co_return *co_await read(std::nullopt); }

asio::awaitable<std::optional<Frame>> FramedStream::next_before(Deadline deadline) {
  return read(deadline);
}

asio::awaitable<std::optional<Frame>> FramedStream::read(std::optional<Deadline> deadline) {
  const std::shared_ptr<Io> io = io_;
  for (;;) {
    if (io->read_done) {
      const Completion done = *std::exchange(io->read_done, std::nullopt);
      if (!done.error && done.bytes > 0) {
        io->reader.filled(done.bytes);
      } else if (!done.error || done.error == asio::error::eof) {
        io->reader.ended();
      } else {
        co_return Frame(io->reader.failed(Error::from_os(done.error)));
      }
    }
    // The buffer is looked at only while no read is filling it.
    if (!io->reading) {
      if (std::optional<FrameOutcome> outcome = io->reader.poll()) {
        if (std::holds_alternative<bytes_codec::EndOfStream>(*outcome)) co_return Frame();
        if (auto* error = std::get_if<Error>(&*outcome)) co_return Frame(std::move(*error));
        const auto payload = std::get<std::span<const uint8_t>>(*outcome);
        Bytes frame(payload.begin(), payload.end());
        if (encrypt_) {
          if (auto opened = encrypt_->dec(frame); !opened) co_return Frame(opened.error());
        }
        co_return Frame(std::move(frame));
      }
      if (auto now = io->transport->read_now(io->reader.read_space())) {
        io->read_done = *now;
        continue;
      }
      start_read(io);
    }
    co_await wait(io->read_wake, deadline);
    // What arrived wins over the deadline; the read left pending serves the next call.
    if (!io->read_done) {
      if (passed(deadline)) co_return std::nullopt;
      if (co_await cancelled()) co_return Frame(aborted());
    }
  }
}

asio::awaitable<Result<void>> FramedStream::send_raw(Bytes payload) {
  if (encrypt_) payload = encrypt_->seal(payload);
  return send_bytes(std::move(payload));
}

asio::awaitable<Result<void>> FramedStream::send_bytes(Bytes frame) {
  std::optional<Deadline> deadline;
  if (send_timeout_ms_ > 0) deadline = deadline_after(send_timeout_ms_);
  if (io_->queued.size() + io_->in_flight.size() >= BACK_PRESSURE_BOUNDARY) {
    if (auto flushed = co_await flush(deadline); !flushed) co_return flushed;
  }
  if (auto encoded = BytesCodec::encode(frame, io_->queued); !encoded) co_return encoded;
  co_return co_await flush(deadline);
}

asio::awaitable<Result<void>> FramedStream::flush(std::optional<Deadline> deadline) {
  const std::shared_ptr<Io> io = io_;
  for (;;) {
    if (io->write_done) {
      const Completion done = *std::exchange(io->write_done, std::nullopt);
      // The bytes not written stay in flight and go out first on the next flush.
      if (done.error) co_return Error::from_os(done.error);
      if (done.bytes == 0) co_return Error(WRITE_ZERO_TEXT);
      io->in_flight.consume(done.bytes);
    }
    if (!io->writing) {
      if (io->in_flight.empty()) {
        if (io->queued.empty()) co_return Result<void>{};
        std::swap(io->in_flight, io->queued);
      }
      if (auto now = io->transport->write_now(io->in_flight.bytes())) {
        io->write_done = *now;
        continue;
      }
      start_write(io);
    }
    co_await wait(io->write_wake, deadline);
    if (!io->write_done) {
      if (passed(deadline)) co_return deadline_elapsed();
      if (co_await cancelled()) co_return aborted();
    }
  }
}

void FramedStream::start_read(const std::shared_ptr<Io>& io) {
  io->reading = true;
  io->transport->async_read_some(io->reader.read_space(),
                                 [io](boost::system::error_code error, size_t bytes) {
                                   io->reading = false;
                                   io->read_done = Completion{error, bytes};
                                   io->read_wake.cancel();
                                 });
}

void FramedStream::start_write(const std::shared_ptr<Io>& io) {
  io->writing = true;
  io->transport->async_write_some(io->in_flight.bytes(),
                                  [io](boost::system::error_code error, size_t bytes) {
                                    io->writing = false;
                                    io->write_done = Completion{error, bytes};
                                    io->write_wake.cancel();
                                  });
}

}  // namespace qel_common::tcp
