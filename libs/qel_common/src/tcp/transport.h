// The byte stream under a framed stream, of any kind: a plain TCP socket, a TLS stream over
// one, or a proxy's tunnel. Every outgoing connection is framed by the one `FramedStream`
// over this interface; `make_transport` wraps any Asio asynchronous byte stream in it.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

namespace qel_common::tcp {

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
};

template <typename AsyncStream>
class AsioTransport final : public Transport {
 public:
  explicit AsioTransport(AsyncStream stream) : stream_(std::move(stream)) {}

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

  AsyncStream& stream() { return stream_; }

 private:
  AsyncStream stream_;
};

template <typename AsyncStream>
std::unique_ptr<Transport> make_transport(AsyncStream stream) {
  return std::make_unique<AsioTransport<AsyncStream>>(std::move(stream));
}

}  // namespace qel_common::tcp
