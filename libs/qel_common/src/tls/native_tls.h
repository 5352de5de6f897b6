// The platform TLS stack: the system's TLS library with the system's own settings (its
// configuration file and security level) and the system's trust store, found as the library
// finds it (SSL_CERT_FILE, SSL_CERT_DIR, else its default file and folder). Used where a
// connection asks for `TlsType::NativeTls`.
#pragma once

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tls/client_config.h"

namespace qel_common::tls {

// A configuration that verifies the server against the system's trust store, or with
// `accept_invalid` one that accepts any certificate. Fails only when the library cannot make
// a context. Host names follow the library's default rule: a certificate with no DNS entry in
// its subjectAltName is matched by its subject common name (the in-process client refuses it).
[[nodiscard]] Result<ClientConfig> native_client_config(bool accept_invalid);

}  // namespace qel_common::tls
