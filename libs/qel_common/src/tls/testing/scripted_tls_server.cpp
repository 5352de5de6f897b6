/*
 * Accepts TLS connections on a background thread and keeps a record of what clients did. One
 * coroutine accepts and starts another for each connection, which handshakes, may answer one
 * request, then waits for the client. The hello callback and these coroutines write through the
 * record methods while a test reads copies from its own thread, both under one mutex.
 */
#include "libs/qel_common/src/tls/testing/scripted_tls_server.h"

#include <openssl/ssl.h>
#include <openssl/tls1.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace qel_common::tls::testing {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using asio::ip::tcp;
// Errors arrive as the first element of a tuple, so a coroutine can simply return when its client
// goes away.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

uint16_t read_u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The host name of a server_name extension: a list length, then entries of a type byte (0 for
// a host name) and a length-prefixed name.
std::optional<std::string> host_name_of(const unsigned char* data, size_t size) {
  // Bytes 0 and 1 hold the list length, 2 the type, 3 and 4 the name length. For "localhost" the
  // extension has 14 bytes: length is 9, and 5 + 9 just fits. Only the first entry is read.
  if (size < 5 || data[2] != 0) return std::nullopt;
  const size_t length = read_u16(data + 3);
  if (5 + length > size) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data + 5), length);
}

// Runs early in the handshake, so a hello is recorded even when the handshake fails later. The
// extension bytes belong to the SSL object and are copied out.
int on_client_hello(SSL* ssl, int* /*alert*/, void* arg) {
  ClientHello hello;
  const unsigned char* data = nullptr;
  size_t size = 0;
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_server_name, &data, &size) == 1) {
    hello.server_name = host_name_of(data, size);
  }
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_signature_algorithms, &data, &size) == 1 &&
      size >= 2) {
    // Skips the two-byte list length. With size 6, i takes 2 and 4, giving two schemes; the bound
    // keeps an odd last byte from being read as a pair.
    for (size_t i = 2; i + 1 < size; i += 2) hello.signature_schemes.push_back(read_u16(data + i));
  }
  static_cast<ScriptedTlsServer*>(arg)->record_hello(std::move(hello));
  return SSL_CLIENT_HELLO_SUCCESS;
}

}  // namespace

class ScriptedTlsServer::Impl {
 public:
  // Port 0 lets the system pick a free port, which port() reads back from the acceptor.
  Impl(ScriptedTlsServer& owner, const Options& options)
      : connect_answer_(options.connect_answer),
        context_(ssl::context::tls_server),
        acceptor_(io_, tcp::endpoint(asio::ip::make_address(options.address), 0)) {
    const auto& credential = options.credential;
    context_.use_certificate_chain(asio::buffer(credential.certificate_pem));
    context_.use_private_key(asio::buffer(credential.key_pem), ssl::context::pem);
    SSL_CTX* ctx = context_.native_handle();
    // The cipher list governs TLS 1.2 and below only; without the version cap a client could still
    // negotiate a TLS 1.3 suite.
    if (options.cbc_only) {
      SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
      SSL_CTX_set_cipher_list(ctx, "ECDHE-ECDSA-AES128-SHA256");
    }
    SSL_CTX_set_client_hello_cb(ctx, &on_client_hello, &owner);
    // Spawned before the thread starts, because run() returns at once when the loop has no work.
    asio::co_spawn(io_, accept_loop(owner), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Impl() {
    // Makes run() return even with connections open; otherwise join() would wait on the accept
    // loop.
    io_.stop();
    thread_.join();
  }

  uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::awaitable<void> accept_loop(ScriptedTlsServer& owner) {
    for (;;) {
      auto [error, socket] = co_await acceptor_.async_accept(use_tuple);
      if (error) co_return;  // only when the server stops
      owner.record_connection();
      asio::co_spawn(io_, serve(owner, std::move(socket)), asio::detached);
    }
  }

  // Handshakes, then holds the connection until the client closes it.
  asio::awaitable<void> serve(ScriptedTlsServer& owner, tcp::socket socket) {
    ssl::stream<tcp::socket> stream(std::move(socket), context_);
    auto [error] = co_await stream.async_handshake(ssl::stream_base::server, use_tuple);
    if (error) co_return;
    // In TLS 1.3 the client finishes first, so this count can lag behind a client that already
    // reports success.
    owner.record_handshake();
    if (connect_answer_) {
      asio::streambuf received;
      auto [read_error, length] =
          co_await asio::async_read_until(stream, received, "\r\n\r\n", use_tuple);
      if (read_error) co_return;
      // The read may have gone past the empty line; length ends just after it, so later bytes are
      // left out. Recording comes before the answer, so a client that has the answer can already
      // find its request.
      owner.record_request(std::string(asio::buffers_begin(received.data()),
                                       asio::buffers_begin(received.data()) + length));
      auto [write_error, written] =
          co_await asio::async_write(stream, asio::buffer(*connect_answer_), use_tuple);
      if (write_error) co_return;
    }
    char byte;
    // Completes on a byte, a close or an error; returning then destroys the stream and closes its
    // socket.
    co_await stream.async_read_some(asio::buffer(&byte, 1), use_tuple);
  }

  // Declared before io_, so it outlives the coroutines that io_ destroys along with itself.
  std::optional<std::string> connect_answer_;
  asio::io_context io_{1};
  ssl::context context_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

ScriptedTlsServer::ScriptedTlsServer(Options options)
    : impl_(std::make_unique<Impl>(*this, options)), port_(impl_->port()) {}

// The loop's thread records into this object: stop it before any member goes.
ScriptedTlsServer::~ScriptedTlsServer() { impl_.reset(); }

std::vector<ClientHello> ScriptedTlsServer::hellos() const {
  std::lock_guard lock(mu_);
  return hellos_;
}

int ScriptedTlsServer::handshakes_completed() const {
  std::lock_guard lock(mu_);
  return handshakes_;
}

int ScriptedTlsServer::connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

std::vector<std::string> ScriptedTlsServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void ScriptedTlsServer::record_connection() {
  std::lock_guard lock(mu_);
  ++connections_;
}

void ScriptedTlsServer::record_request(std::string request) {
  std::lock_guard lock(mu_);
  requests_.push_back(std::move(request));
}

void ScriptedTlsServer::record_hello(ClientHello hello) {
  std::lock_guard lock(mu_);
  hellos_.push_back(std::move(hello));
}

void ScriptedTlsServer::record_handshake() {
  std::lock_guard lock(mu_);
  ++handshakes_;
}

}  // namespace qel_common::tls::testing
