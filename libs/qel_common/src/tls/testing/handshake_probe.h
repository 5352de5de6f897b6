// One client connection for tests: TCP to a loopback server, then the TLS handshake with the
// configuration of the given stack, checked against `host`. Gives what was negotiated, or the
// handshake's error text.
#pragma once

#include <cstdint>
#include <string>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tls/tls.h"

namespace qel_common::tls::testing {

struct Negotiated {
  std::string version;  // "TLSv1.3"
  std::string cipher;   // "TLS_AES_256_GCM_SHA384"
};

struct Probe {
  TlsType kind = TlsType::InternalTls;
  bool accept_invalid = false;
  std::string host;     // the name the certificate is checked against
  std::string address;  // where the server listens
  uint16_t port = 0;
};

// Bounded: the handshake gives up after 10 s.
Result<Negotiated> probe_handshake(const Probe& probe);

}  // namespace qel_common::tls::testing
