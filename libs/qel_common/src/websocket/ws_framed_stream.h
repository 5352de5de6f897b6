// An outgoing connection carrying one WebSocket binary message per frame (no length prefix),
// plain or over either TLS stack, with the same optional per-connection encryption as the TCP
// stream. `new_` chooses the TLS way from the TLS-choice caches and falls back between the
// stacks; `Stream` (stream/stream.h) hands it to callers beside the TCP kind.
//
// A cancelled WebSocket operation leaves the WebSocket client with nothing safe but closing,
// so a time limit never cancels one: a read or send that runs out of time stays pending, each
// with its own buffer, and the next call takes it up. Releasing the stream closes it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tcp/encrypt.h"
#include "libs/qel_common/src/tcp/framed_stream.h"

namespace qel_common::websocket {

inline constexpr char TEXT_AFTER_KEY_TEXT[] =
    "WebSocket text frame received after encryption was enabled";

// Owned by one task on one event loop: sends and reads never run at the same time. A read or
// send from a thread that is not running the connection's loop aborts.
class WsFramedStream {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  struct Io;  // the connection and its pending operations, shared with their handlers

  // Connects to `url` ("ws://" or "wss://"), each attempt of the TLS fallback chain within its
  // own `ms`; sends are bounded by `ms` too.
  [[nodiscard]] static boost::asio::awaitable<Result<WsFramedStream>> new_(std::string url,
                                                                           uint64_t ms);

  WsFramedStream(std::shared_ptr<Io> io, tcp::SocketAddress peer, uint64_t send_timeout_ms);
  WsFramedStream(WsFramedStream&& other) noexcept;
  WsFramedStream& operator=(WsFramedStream&& other) noexcept;
  ~WsFramedStream();

  // The next binary message (opened when a key is installed), or a text message's bytes
  // while no key is installed; nothing at a close or once the stream has ended.
  [[nodiscard]] boost::asio::awaitable<tcp::Frame> next();
  // As `next`, but gives nothing once `deadline` has passed without a message; the read stays
  // pending and a later call goes on with it. A message already there wins over the deadline.
  [[nodiscard]] boost::asio::awaitable<std::optional<tcp::Frame>> next_before(Deadline deadline);

  // Seals the payload when a key is installed, then `send_bytes`.
  [[nodiscard]] boost::asio::awaitable<Result<void>> send_raw(tcp::Bytes payload);
  // One binary message, after whatever an earlier send left pending. Past the send limit it
  // fails with "deadline has elapsed" and the message still goes out ahead of the next one.
  [[nodiscard]] boost::asio::awaitable<Result<void>> send_bytes(tcp::Bytes message);

  // Installs the key, both counters at 0; nothing in the service installs one.
  void set_key(const tcp::Encrypt::Key& key) { encrypt_.emplace(key); }
  // The server's address.
  const tcp::SocketAddress& recorded_addr() const { return recorded_addr_; }

 private:
  boost::asio::awaitable<std::optional<tcp::Frame>> read(std::optional<Deadline> deadline);

  std::shared_ptr<Io> io_;
  tcp::SocketAddress recorded_addr_;
  std::optional<tcp::Encrypt> encrypt_;
  uint64_t send_timeout_ms_ = 0;
};

}  // namespace qel_common::websocket
