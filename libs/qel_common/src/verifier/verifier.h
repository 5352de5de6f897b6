// The in-process TLS client's configuration: a policy fixed in our code (TLS 1.2 and later,
// AEAD suites only), whatever the system's TLS settings say. It verifies servers against the
// compiled-in web-PKI anchors plus the system's roots, matching the host name against the
// certificate's subjectAltName entries only, or, when asked to accept invalid certificates,
// checks nothing. Used where a connection asks for `TlsType::InternalTls`.
#pragma once

#include <array>
#include <cstdint>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tls/client_config.h"

namespace qel_common::verifier {

// The signature schemes the accept-any mode offers, in this order (TLS code points).
inline constexpr std::array<uint16_t, 13> ACCEPT_ANY_SIGNATURE_SCHEMES = {
    0x0201, 0x0203, 0x0401, 0x0403, 0x0501, 0x0503, 0x0601,
    0x0603, 0x0804, 0x0805, 0x0806, 0x0807, 0x0808,
};

// Reads the system's roots at every verifying call. Errors while reading them are logged
// (warn, "native root CA certificate loading errors: ...") and the call goes on with what was
// read; certificates that do not parse are skipped. Only a context the library cannot build
// is returned as an error. The accept-any mode reads no roots.
[[nodiscard]] Result<tls::ClientConfig> client_config(bool accept_invalid);

}  // namespace qel_common::verifier
