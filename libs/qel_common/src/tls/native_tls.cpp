/*
 * Builds a client context on the system's OpenSSL and pairs it with the flag that tells
 * prepare_connection whether to set a name check; library failures, thrown or returned, come back
 * as an Error.
 */
#include "libs/qel_common/src/tls/native_tls.h"

#include <boost/asio/ssl/context.hpp>

namespace qel_common::tls {

Result<ClientConfig> native_client_config(bool accept_invalid) {
  namespace ssl = boost::asio::ssl;
  // The context's constructor reports a failure of the library by throwing.
  try {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    boost::system::error_code error;
    if (!accept_invalid) context->set_default_verify_paths(error);
    // Stays clear when accept_invalid skips loading the trust store.
    if (error) {
      return Error::format("system TLS error: {}", error.message());
    }
    context->set_verify_mode(accept_invalid ? ssl::verify_none : ssl::verify_peer);
    return ClientConfig{std::move(context), !accept_invalid};
  } catch (const boost::system::system_error& failure) {
    return Error::format("system TLS error: {}", failure.what());
  }
}

}  // namespace qel_common::tls
