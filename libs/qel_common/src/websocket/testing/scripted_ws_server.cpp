#include "libs/qel_common/src/websocket/testing/scripted_ws_server.h"

#include <fmt/format.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <thread>

namespace qel_common::websocket::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace ssl = boost::asio::ssl;
using asio::ip::tcp;
// Errors come back as values instead of exceptions, so a coroutine can end quietly when its client
// goes away.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

class ScriptedWsServer::Impl {
 public:
  Impl(ScriptedWsServer& owner, Options options)
      : owner_(owner),
        options_(std::move(options)),
        context_(ssl::context::tls_server),
        acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        gate_(io_, std::chrono::steady_clock::time_point::max()),
        reading_(options_.reading) {
    if (options_.tls) {
      context_.use_certificate_chain(asio::buffer(options_.tls->certificate_pem));
      context_.use_private_key(asio::buffer(options_.tls->key_pem), ssl::context::pem);
      // The cipher list governs TLS 1.2 and below only, so the version has to be capped as well;
      // otherwise a client could still agree on a TLS 1.3 suite.
      if (options_.cbc_only) {
        SSL_CTX_set_max_proto_version(context_.native_handle(), TLS1_2_VERSION);
        SSL_CTX_set_cipher_list(context_.native_handle(), "ECDHE-ECDSA-AES128-SHA256");
      }
    }
    // Spawned before the thread starts: run() returns at once on a loop that has no work, and the
    // pending accept keeps it going.
    asio::co_spawn(io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Impl() {
    // Stopping makes run() return without waiting for open connections. The join must follow,
    // since destroying a joinable std::thread ends the process.
    io_.stop();
    thread_.join();
  }

  // The acceptor binds to port 0, so the system picks a free port and this is the way to learn it.
  uint16_t port() const { return acceptor_.local_endpoint().port(); }

  void resume_reading() {
    // Posted so that the flag changes on the loop's thread. The gate's expiry is the largest time
    // point, so cancelling it is what wakes the waiting connections.
    asio::post(io_, [this] {
      reading_ = true;
      gate_.cancel();
    });
  }

 private:
  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor_.async_accept(use_tuple);
      if (error) co_return;
      {
        // The inner block releases the lock before the coroutine can suspend again.
        std::lock_guard lock(owner_.mu_);
        ++owner_.connections_;
      }
      if (options_.tls) {
        asio::co_spawn(io_, serve_tls(std::move(socket)), asio::detached);
      } else {
        asio::co_spawn(io_, serve(beast::tcp_stream(std::move(socket))), asio::detached);
      }
    }
  }

  asio::awaitable<void> serve_tls(tcp::socket socket) {
    ssl::stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), context_);
    auto [error] = co_await stream.async_handshake(ssl::stream_base::server, use_tuple);
    if (error) co_return;
    co_await serve(std::move(stream));
  }

  template <typename Stream>
  asio::awaitable<void> serve(Stream stream) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    auto [read_error, read] = co_await http::async_read(stream, buffer, request, use_tuple);
    if (read_error) co_return;
    record_request(request);

    if (!options_.answer) {
      // Hold the connection, answering nothing, until the client goes.
      co_await beast::get_lowest_layer(stream).async_read_some(buffer.prepare(1), use_tuple);
      co_return;
    }
    if (options_.status != 101) {
      http::response<http::string_body> answer{static_cast<http::status>(options_.status), 11};
      if (options_.status >= 300 && options_.status < 400) answer.set(http::field::location, "/");
      answer.body() = "no WebSocket here";
      answer.prepare_payload();
      co_await http::async_write(stream, answer, use_tuple);
      co_return;
    }

    beast::websocket::stream<Stream> ws(std::move(stream));
    ws.read_message_max(64 * 1024 * 1024);
    auto [accept_error] = co_await ws.async_accept(request, use_tuple);
    if (accept_error) co_return;
    for (const Action& action : options_.script) {
      const auto bytes = asio::buffer(action.payload);
      switch (action.kind) {
        case Action::Binary:
        case Action::Text:
          ws.binary(action.kind == Action::Binary);
          co_await ws.async_write(bytes, use_tuple);
          break;
        case Action::Ping:
          co_await ws.async_ping({}, use_tuple);
          break;
        case Action::Close:
          co_await ws.async_close(beast::websocket::close_code::normal, use_tuple);
          co_return;
        case Action::Raw:
          co_await asio::async_write(ws.next_layer(), bytes, use_tuple);
          break;
        case Action::Drop:
          beast::get_lowest_layer(ws).close();
          co_return;
        case Action::Reset:
          // A zero linger time makes the close send a reset instead of the end of the stream.
          beast::get_lowest_layer(ws).socket().set_option(asio::socket_base::linger(true, 0));
          beast::get_lowest_layer(ws).close();
          co_return;
        case Action::Hold:
          co_await hold(beast::get_lowest_layer(ws));
          co_return;
        case Action::Receive:
          if (!co_await receive(ws)) co_return;
          break;
        case Action::Delay: {
          asio::steady_timer timer(io_, std::chrono::milliseconds(std::stoi(action.payload)));
          co_await timer.async_wait(use_tuple);
          break;
        }
      }
    }
    for (;;) {
      while (!reading_) co_await gate_.async_wait(use_tuple);
      if (!co_await receive(ws)) co_return;
    }
  }

  // Reads and records one message; false once the client has gone.
  template <typename Ws>
  asio::awaitable<bool> receive(Ws& ws) {
    beast::flat_buffer message;
    auto [error, size] = co_await ws.async_read(message, use_tuple);
    if (error) co_return false;
    std::lock_guard lock(owner_.mu_);
    owner_.received_.push_back({ws.got_binary(), beast::buffers_to_string(message.data())});
    co_return true;
  }

  // Drains whatever the client sends, unread by the WebSocket layer, until the client ends
  // the connection.
  asio::awaitable<void> hold(beast::tcp_stream& connection) {
    std::array<char, 4096> sink;
    for (;;) {
      auto [error, size] = co_await connection.async_read_some(asio::buffer(sink), use_tuple);
      if (error) co_return;
    }
  }

  // Called before the answer is chosen, so requests that are refused or left unanswered are
  // recorded too.
  void record_request(const http::request<http::string_body>& request) {
    std::vector<std::string> lines;
    lines.push_back(fmt::format("{} {} HTTP/1.1", std::string_view(request.method_string()),
                                std::string_view(request.target())));
    for (const auto& field : request) {
      lines.push_back(fmt::format("{}: {}", std::string_view(field.name_string()),
                                  std::string_view(field.value())));
    }
    std::lock_guard lock(owner_.mu_);
    owner_.requests_.push_back(std::move(lines));
  }

  ScriptedWsServer& owner_;
  Options options_;
  // Declared ahead of the acceptor and the timer, which are built on it.
  asio::io_context io_{1};
  ssl::context context_;
  tcp::acceptor acceptor_;
  asio::steady_timer gate_;
  // Starts from options_, which must therefore be declared earlier.
  bool reading_;
  std::thread thread_;
};

ScriptedWsServer::ScriptedWsServer(Options options)
    : impl_(std::make_unique<Impl>(*this, std::move(options))) {}

// The loop's thread records into this object: stop it before any member goes.
ScriptedWsServer::~ScriptedWsServer() { impl_.reset(); }

uint16_t ScriptedWsServer::port() const { return impl_->port(); }

int ScriptedWsServer::connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

std::vector<std::vector<std::string>> ScriptedWsServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::vector<Message> ScriptedWsServer::received() const {
  std::lock_guard lock(mu_);
  return received_;
}

void ScriptedWsServer::resume_reading() { impl_->resume_reading(); }

}  // namespace qel_common::websocket::testing
