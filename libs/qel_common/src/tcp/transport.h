// The byte stream under a framed connection, of any kind: a plain TCP or local socket, a TLS
// stream over one, or a proxy's tunnel. Every framed connection runs on the one
// `FrameDriver` over this interface; `make_transport` wraps any Asio asynchronous byte
// stream in it.
#pragma once

#include <array>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace qel_common::tcp {

// What one read or write gave: an error, or the number of bytes moved (0 at the end of a
// read stream).
struct Completion {
  boost::system::error_code error;
  size_t bytes = 0;
};

enum class Direction { read, write };

class Transport {
 public:
  using Handler = std::function<void(boost::system::error_code, size_t)>;

  virtual ~Transport() = default;
  virtual boost::asio::any_io_executor get_executor() = 0;
  // One read or write of at least one byte; the span must stay valid until `done` runs.
  virtual void async_read_some(std::span<uint8_t> into, Handler done) = 0;
  virtual void async_write_some(std::span<const uint8_t> from, Handler done) = 0;
  // Closes the connection beneath: pending operations complete with an error.
  virtual void close() = 0;

  // A read or write of what the connection holds or takes right now, without waiting; nothing
  // when it would have to wait, or when the stream cannot tell without an operation of its
  // own (a TLS stream). Saves a small frame the trip through the event loop.
  virtual std::optional<Completion> read_now(std::span<uint8_t>) { return std::nullopt; }
  virtual std::optional<Completion> write_now(std::span<const uint8_t>) { return std::nullopt; }
  // The same for two pieces written as one (a frame's header and its payload), so that a
  // large payload need not be copied behind its header first.
  virtual std::optional<Completion> write_both_now(std::span<const uint8_t>,
                                                   std::span<const uint8_t>) {
    return std::nullopt;
  }
  // True for a stream that `read_now` and `write_now` serve: `wait_ready` then waits until
  // the next of them would not have to wait. Such a wait takes and gives no byte, so a task
  // may give it up (be cancelled while it waits) and lose nothing.
  virtual bool waits_for_readiness() const { return false; }
  virtual boost::asio::awaitable<boost::system::error_code> wait_ready(Direction) {
    co_return boost::asio::error::operation_not_supported;
  }
};

template <typename AsyncStream>
inline constexpr bool IS_STREAM_SOCKET = false;
template <typename Protocol, typename Executor>
inline constexpr bool IS_STREAM_SOCKET<boost::asio::basic_stream_socket<Protocol, Executor>> = true;

template <typename AsyncStream>
class AsioTransport final : public Transport {
 public:
  // A plain socket answers `read_now` and `write_now` from its non-blocking calls.
  static constexpr bool DIRECT = IS_STREAM_SOCKET<AsyncStream>;

  explicit AsioTransport(AsyncStream stream) : stream_(std::move(stream)) {
    if constexpr (DIRECT) {
      boost::system::error_code error;
      stream_.non_blocking(true, error);
      direct_ = !error;
    }
  }

  boost::asio::any_io_executor get_executor() override { return stream_.get_executor(); }
  void async_read_some(std::span<uint8_t> into, Handler done) override {
    stream_.async_read_some(boost::asio::buffer(into.data(), into.size()), std::move(done));
  }
  void async_write_some(std::span<const uint8_t> from, Handler done) override {
    stream_.async_write_some(boost::asio::buffer(from.data(), from.size()), std::move(done));
  }
  void close() override {
    boost::system::error_code ignored;
    stream_.lowest_layer().close(ignored);
  }

  std::optional<Completion> read_now(std::span<uint8_t> into) override {
    if constexpr (DIRECT) {
      if (direct_) {
        return now(stream_.read_some(boost::asio::buffer(into.data(), into.size()), error_));
      }
    }
    return std::nullopt;
  }
  std::optional<Completion> write_now(std::span<const uint8_t> from) override {
    if constexpr (DIRECT) {
      if (direct_) {
        return now(stream_.write_some(boost::asio::buffer(from.data(), from.size()), error_));
      }
    }
    return std::nullopt;
  }
  std::optional<Completion> write_both_now(std::span<const uint8_t> first,
                                           std::span<const uint8_t> second) override {
    if constexpr (DIRECT) {
      if (direct_) {
        const std::array<boost::asio::const_buffer, 2> pieces = {
            boost::asio::buffer(first.data(), first.size()),
            boost::asio::buffer(second.data(), second.size())};
        return now(stream_.write_some(pieces, error_));
      }
    }
    return std::nullopt;
  }

  bool waits_for_readiness() const override { return DIRECT && direct_; }
  boost::asio::awaitable<boost::system::error_code> wait_ready(Direction direction) override {
    if constexpr (DIRECT) {
      const auto [error] = co_await stream_.async_wait(
          direction == Direction::read ? AsyncStream::wait_read : AsyncStream::wait_write,
          boost::asio::as_tuple(boost::asio::use_awaitable));
      co_return error;
    } else {
      co_return boost::asio::error::operation_not_supported;
    }
  }

  AsyncStream& stream() { return stream_; }

 private:
  std::optional<Completion> now(size_t bytes) {
    if (error_ == boost::asio::error::would_block) return std::nullopt;
    return Completion{error_, bytes};
  }

  AsyncStream stream_;
  bool direct_ = false;
  boost::system::error_code error_;  // of the last call of `now`
};

template <typename AsyncStream>
std::unique_ptr<Transport> make_transport(AsyncStream stream) {
  return std::make_unique<AsioTransport<AsyncStream>>(std::move(stream));
}

}  // namespace qel_common::tcp
