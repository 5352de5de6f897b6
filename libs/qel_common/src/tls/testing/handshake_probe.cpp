/*
 * Runs one client connection as a coroutine on an event loop of its own. The configuration comes
 * first, then TCP connects to the probe's address, and the handshake is given its host instead, so
 * a test can dial loopback under another name. The handshake races a timer that starts only after
 * the connect.
 */
#include "libs/qel_common/src/tls/testing/handshake_probe.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>

#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/testing/run_coroutine.h"
#include "libs/qel_common/src/tls/tls_client.h"

namespace qel_common::tls::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

// With as_tuple, a wait cancelled by the race yields an error value instead of throwing.
asio::awaitable<void> expire(std::chrono::seconds after) {
  asio::steady_timer timer(co_await asio::this_coro::executor, after);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// Takes the probe by value, so the coroutine owns its copy across suspensions.
asio::awaitable<Result<Negotiated>> run(Probe probe) {
  auto config = client_config_for(probe.kind, probe.accept_invalid);
  if (!config) co_return config.error();
  asio::ssl::stream<tcp::socket> stream(co_await asio::this_coro::executor, *config->context);
  auto [connect_error] = co_await stream.next_layer().async_connect(
      tcp::endpoint(asio::ip::make_address(probe.address), probe.port),
      asio::as_tuple(asio::use_awaitable));
  if (connect_error) co_return Error::from_os(connect_error);

  auto outcome =
      co_await (client_handshake(stream, *config, probe.host) || expire(std::chrono::seconds(10)));
  // Index 0 is the handshake's result, index 1 the timer's.
  if (outcome.index() == 1) co_return deadline_elapsed();
  if (auto& done = std::get<0>(outcome); !done) co_return done.error();
  SSL* ssl = stream.native_handle();
  co_return Negotiated{SSL_get_version(ssl), SSL_get_cipher_name(ssl)};
}

}  // namespace

Result<Negotiated> probe_handshake(const Probe& probe) {
  asio::io_context io{1};
  return qel_common::testing::run_coroutine(io, run(probe));
}

}  // namespace qel_common::tls::testing
