/*
 * Opens an outgoing connection and turns the driver's outcomes into frames for the caller. `new_`
 * resolves the target, tries its addresses in order and wraps the first socket that connects.
 * Reads pass through `read`, which copies and, with a key, decrypts; sends pass through
 * `send_bytes`, which sets the time limit, after `send_raw` has sealed the payload.
 */
#include "libs/qel_common/src/tcp/framed_stream.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>
#include <variant>

#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/framed_reader.h"
#include "libs/qel_common/src/tcp/connect_socket.h"
#include "libs/qel_common/src/timeout.h"

namespace qel_common::tcp {

namespace asio = boost::asio;
using bytes_codec::FrameOutcome;

FramedStream::FramedStream(std::unique_ptr<Transport> transport, SocketAddress recorded_addr,
                           std::span<const uint8_t> already_read)
    : driver_(std::move(transport), already_read), recorded_addr_(recorded_addr) {}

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
    // Overwrites whatever `set_option` left in `error`, so a connection goes on without no-delay
    // if that failed. A failure here ends the whole call instead of moving on to the next address.
    const SocketAddress local_address = connected->local_endpoint(error);
    if (error) co_return Error::from_os(error);
    co_return FramedStream(make_transport(std::move(*connected)), local_address);
  }
  co_return Error::format("Failed to connect to {}", target_text(target));
}

// The dereference has a value to reach: the driver gives nothing only when a deadline has passed,
// and none is set here.
asio::awaitable<Frame> FramedStream::next() { co_return *co_await read(std::nullopt); }

asio::awaitable<std::optional<Frame>> FramedStream::next_before(Deadline deadline) {
  return read(deadline);
}

asio::awaitable<std::optional<Frame>> FramedStream::read(std::optional<Deadline> deadline) {
  std::optional<FrameOutcome> outcome = driver_.poll();
  if (!outcome) outcome = co_await driver_.wait_next(deadline);
  if (!outcome) co_return std::nullopt;
  if (std::holds_alternative<bytes_codec::EndOfStream>(*outcome)) co_return Frame();
  if (auto* error = std::get_if<Error>(&*outcome)) co_return Frame(std::move(*error));
  const auto payload = std::get<std::span<const uint8_t>>(*outcome);
  // Copied out because the payload is a view that the next use of the driver invalidates, and
  // because `dec` opens the frame in place.
  Bytes frame(payload.begin(), payload.end());
  if (encrypt_) {
    if (auto opened = encrypt_->dec(frame); !opened) co_return Frame(opened.error());
  }
  co_return Frame(std::move(frame));
}

asio::awaitable<Result<void>> FramedStream::send_raw(Bytes payload) {
  if (encrypt_) payload = encrypt_->seal(payload);
  return send_bytes(std::move(payload));
}

// `frame` is taken by value so that it lives in this coroutine until the send ends, as
// `send_frame` requires of its payload. The limit starts counting when the result is awaited, not
// at the call.
asio::awaitable<Result<void>> FramedStream::send_bytes(Bytes frame) {
  std::optional<Deadline> deadline;
  if (send_timeout_ms_ > 0) deadline = deadline_after(send_timeout_ms_);
  co_return co_await driver_.send_frame(frame, deadline);
}

}  // namespace qel_common::tcp
