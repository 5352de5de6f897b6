// The command tls-connect: one TLS handshake with either stack against the server named on the
// line, checked against its name as every connection of the system checks it. Prints the
// negotiated version and suite, or the handshake's exact error.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <cstdio>
#include <optional>

#include "libs/qel_common/src/tcp/target.h"
#include "libs/qel_common/src/timeout.h"
#include "libs/qel_common/src/tls/tls_client.h"
#include "tools/diag/command.h"

namespace diag {
namespace {

namespace asio = boost::asio;
using qel_common::Error;
using qel_common::Result;
using qel_common::tls::TlsType;

// Bounds the whole connect and handshake: the tool must end even against a silent server.
constexpr uint64_t LIMIT_MS = 10'000;

struct Request {
  std::string target;  // HOST:PORT
  TlsType kind = TlsType::InternalTls;
  bool accept_any = false;
};

asio::awaitable<Result<std::string>> handshake(Request request) {
  auto config = qel_common::tls::client_config_for(request.kind, request.accept_any);
  if (!config) co_return config.error();
  auto addresses = co_await qel_common::tcp::resolve_target(request.target);
  if (!addresses) co_return addresses.error();

  asio::ssl::stream<asio::ip::tcp::socket> stream(co_await asio::this_coro::executor,
                                                  *config->context);
  boost::system::error_code error = asio::error::host_not_found;
  for (const auto& address : *addresses) {
    stream.next_layer().close();
    std::tie(error) =
        co_await stream.next_layer().async_connect(address, asio::as_tuple(asio::use_awaitable));
    if (!error) break;
  }
  if (error)
    co_return Error::format("Failed to connect to {}: {}", request.target, error.message());

  const std::string host = request.target.substr(0, request.target.rfind(':'));
  if (auto shaken = co_await qel_common::tls::client_handshake(stream, *config, host); !shaken) {
    co_return shaken.error();
  }
  SSL* ssl = stream.native_handle();
  // In place: the error type is made from a text too.
  co_return Result<std::string>(
      boost::system::in_place_value,
      fmt::format("{} {}", SSL_get_version(ssl), SSL_get_cipher_name(ssl)));
}

Result<void> tls_connect(const Command& self, std::span<const std::string> args) {
  if (args.empty()) return usage_error(self);
  Request request{args[0]};
  for (size_t at = 1; at < args.size(); ++at) {
    if (args[at] == "--accept-any") {
      request.accept_any = true;
    } else if (args[at] == "--stack" && at + 1 < args.size() && args[at + 1] == "platform") {
      request.kind = TlsType::NativeTls;
      ++at;
    } else if (args[at] == "--stack" && at + 1 < args.size() && args[at + 1] == "in-process") {
      request.kind = TlsType::InternalTls;
      ++at;
    } else {
      return usage_error(self);
    }
  }

  asio::io_context io{1};
  std::optional<Result<std::string>> outcome;
  asio::co_spawn(io, qel_common::timeout(LIMIT_MS, handshake(std::move(request))),
                 [&](std::exception_ptr failure, Result<std::string> done) {
                   if (failure) std::rethrow_exception(failure);
                   outcome.emplace(std::move(done));
                 });
  io.run();
  if (!*outcome) return outcome->error();
  std::printf("%s\n", (*outcome)->c_str());
  return {};
}

const CommandRegistration TLS_CONNECT({"tls-connect",
                                       "HOST:PORT [--stack platform|in-process] [--accept-any]",
                                       tls_connect});

}  // namespace
}  // namespace diag
