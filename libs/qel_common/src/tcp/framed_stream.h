// An outgoing connection carrying length-prefixed frames both ways, over any byte stream
// (plain TCP, a TLS stream, a proxy's tunnel), with optional per-connection encryption and an
// optional send time limit. `Stream` (stream/stream.h) hands it to callers beside the
// WebSocket kind.
//
// A read or write that a time limit cuts short is not cancelled (a TLS record must never be
// abandoned half done): `FrameDriver` keeps it for the next call, so no byte read or encoded
// is lost.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tcp/encrypt.h"
#include "libs/qel_common/src/tcp/frame_driver.h"
#include "libs/qel_common/src/tcp/new_socket.h"
#include "libs/qel_common/src/tcp/target.h"
#include "libs/qel_common/src/tcp/transport.h"

namespace qel_common::tcp {

using Bytes = std::vector<uint8_t>;
// What one read gives: a frame, an error, or (nothing) the end of the stream. After an
// error, the next read gives the end of the stream.
using Frame = std::optional<Result<Bytes>>;

// Owned by one task on one event loop: sends and reads never run at the same time, and every
// method runs on the loop of the transport's executor. Releasing the stream closes the
// connection and wipes the key.
class FramedStream {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Connects to the first of the target's addresses that answers, each tried with its own
  // full limit of `ms` milliseconds, bound to `local` or else to the unspecified address of
  // the candidate's family. Fails with "Failed to connect to {target}" when none connects.
  [[nodiscard]] static boost::asio::awaitable<Result<FramedStream>> new_(
      Target target, std::optional<SocketAddress> local, uint64_t ms);

  // Frames an established transport. `already_read` are bytes of the stream that a handshake
  // read before the framing began (the rest of a proxy's answer); they are read first.
  // `recorded_addr` is the address `recorded_addr()` reports.
  FramedStream(std::unique_ptr<Transport> transport, SocketAddress recorded_addr,
               std::span<const uint8_t> already_read = {});
  FramedStream(FramedStream&& other) noexcept = default;
  FramedStream& operator=(FramedStream&& other) noexcept = default;

  // The next frame, opened when a key is installed. A frame that fails to open gives
  // "decryption error" and is dropped; the next read goes on after it.
  [[nodiscard]] boost::asio::awaitable<Frame> next();
  // As `next`, but gives nothing once `deadline` has passed without an outcome; the stream
  // is unchanged and a later read goes on. Buffered and arrived bytes win over the deadline.
  [[nodiscard]] boost::asio::awaitable<std::optional<Frame>> next_before(Deadline deadline);

  // Seals the payload when a key is installed, then `send_bytes`.
  [[nodiscard]] boost::asio::awaitable<Result<void>> send_raw(Bytes payload);
  // One frame, written out with whatever earlier sends left before it. With a send limit, a
  // send that runs out of time fails with "deadline has elapsed": bytes already encoded go
  // out ahead of the next frame, a frame not yet encoded is dropped.
  [[nodiscard]] boost::asio::awaitable<Result<void>> send_bytes(Bytes frame);

  // 0: no limit.
  void set_send_timeout(uint64_t ms) { send_timeout_ms_ = ms; }
  // Installs the key, both counters at 0; nothing in the service installs one.
  void set_key(const Encrypt::Key& key) { encrypt_.emplace(key); }
  const std::optional<Encrypt>& encrypt() const { return encrypt_; }

  // The local address of the connection (for a proxied stream, of the first connection to
  // the proxy).
  const SocketAddress& recorded_addr() const { return recorded_addr_; }

 private:
  boost::asio::awaitable<std::optional<Frame>> read(std::optional<Deadline> deadline);

  FrameDriver driver_;
  SocketAddress recorded_addr_;
  std::optional<Encrypt> encrypt_;
  uint64_t send_timeout_ms_ = 0;
};

}  // namespace qel_common::tcp
