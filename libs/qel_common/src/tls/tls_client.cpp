/*
 * Picks the function that builds the client configuration for a TLS kind and hands the
 * accept-invalid choice on unchanged; a kind without TLS gives an error instead of an empty
 * configuration.
 */
#include "libs/qel_common/src/tls/tls_client.h"

#include "libs/qel_common/src/tls/native_tls.h"
#include "libs/qel_common/src/verifier/verifier.h"

namespace qel_common::tls {

Result<ClientConfig> client_config_for(TlsType kind, bool accept_invalid) {
  switch (kind) {
    case TlsType::NativeTls:
      return native_client_config(accept_invalid);
    case TlsType::InternalTls:
      return verifier::client_config(accept_invalid);
    case TlsType::Plain:
      break;
  }
  return Error("plain connections have no TLS configuration");
}

}  // namespace qel_common::tls
