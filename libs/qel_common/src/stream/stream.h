// The connection of either kind through which callers send messages and read frames without
// caring whether it runs over TCP (`FramedStream`) or over WebSocket. The outgoing connect
// hands its connections out as `Stream`; the network tests talk to servers through it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tcp/framed_stream.h"
#include "libs/qel_common/src/websocket/ws_framed_stream.h"

namespace qel_common::stream {

// A message that serialises itself into a frame's payload; a failure writes nothing.
template <typename M>
concept Message = requires(const M& message) {
  { message.serialize() } -> std::convertible_to<Result<std::vector<uint8_t>>>;
};

// Each kind offers `send_raw`, `next_before` and `recorded_addr`.
class Stream {
 public:
  using Kind = std::variant<tcp::FramedStream, websocket::WsFramedStream>;

  explicit Stream(tcp::FramedStream tcp) : kind_(std::move(tcp)) {}
  explicit Stream(websocket::WsFramedStream ws) : kind_(std::move(ws)) {}

  // Serialises the message and sends it as one frame (sealed when a key is installed).
  template <Message M>
  [[nodiscard]] boost::asio::awaitable<Result<void>> send(const M& message) {
    Result<std::vector<uint8_t>> payload = message.serialize();
    if (!payload) co_return payload.error();
    co_return co_await std::visit([&](auto& kind) { return kind.send_raw(std::move(*payload)); },
                                  kind_);
  }

  // The held kind's next frame, or, once `ms` milliseconds have passed without one, the end
  // of the stream: the caller cannot tell the two apart. A frame already there wins over an
  // expired limit, and the stream is unchanged by an expiry.
  [[nodiscard]] boost::asio::awaitable<tcp::Frame> next_timeout(uint64_t ms) {
    const auto deadline = deadline_after(ms);
    auto reading = std::visit([&](auto& kind) { return kind.next_before(deadline); }, kind_);
    auto got = co_await std::move(reading);
    co_return got ? std::move(*got) : tcp::Frame();
  }

  // For TCP the local address of the connection; for WebSocket the server's address.
  tcp::SocketAddress recorded_addr() const {
    return std::visit([](const auto& kind) { return kind.recorded_addr(); }, kind_);
  }

  Kind& kind() { return kind_; }

 private:
  Kind kind_;
};

}  // namespace qel_common::stream
