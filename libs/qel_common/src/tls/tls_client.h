// The client side of a TLS connection with either stack: the configuration a `TlsType` names
// and the handshake over any Asio byte stream, with the server name sent and checked. The
// WebSocket connect, the HTTPS-proxy connect and the diagnostic tool connect through it.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <string_view>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tls/client_config.h"
#include "libs/qel_common/src/tls/tls.h"

namespace qel_common::tls {

// `NativeTls`: the platform stack; `InternalTls`: the in-process client. `Plain` has none.
[[nodiscard]] Result<ClientConfig> client_config_for(TlsType kind, bool accept_invalid);

// Runs the client handshake on `stream`, which was made with `config.context`, to `host`.
// A failure carries handshake_error_text.
template <typename NextLayer>
boost::asio::awaitable<Result<void>> client_handshake(boost::asio::ssl::stream<NextLayer>& stream,
                                                      const ClientConfig& config,
                                                      std::string_view host) {
  if (auto prepared = prepare_connection(config, stream.native_handle(), host); !prepared) {
    co_return prepared.error();
  }
  auto [error] = co_await stream.async_handshake(boost::asio::ssl::stream_base::client,
                                                 boost::asio::as_tuple(boost::asio::use_awaitable));
  if (error) co_return Error(handshake_error_text(error, stream.native_handle()));
  co_return Result<void>{};
}

}  // namespace qel_common::tls
