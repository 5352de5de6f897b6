// A TLS client configuration ready for connections, made by either TLS stack (the platform's,
// or the in-process client's of qel_common::verifier), and the per-connection steps that every
// handshake needs: the server name sent in SNI and the check of the certificate against it.
#pragma once

#include <openssl/ssl.h>

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "libs/qel_common/src/error.h"

namespace qel_common::tls {

struct ClientConfig {
  // Shared: every connection made with it keeps it alive.
  std::shared_ptr<boost::asio::ssl::context> context;
  // False in the accept-any mode: then no chain, date or name is checked.
  bool verifies_server = true;
};

// Prepares one connection to `host` (a DNS name, or an IPv4 or IPv6 literal, brackets allowed)
// before its handshake. A name goes out in SNI; when the configuration verifies, the
// certificate must match the name, or for a literal carry it as an IP-address entry (literals
// are never sent in SNI). Verification by itself checks no name, so every connection runs this.
// Whether a subject common name can stand in for missing DNS entries is the stack's rule, set
// on its context and kept here.
[[nodiscard]] Result<void> prepare_connection(const ClientConfig& config, SSL* ssl,
                                              std::string_view host);

// The text of a failed handshake: for a certificate that did not verify, why (expired, wrong
// host name, self-signed ...); otherwise the TLS library's own text.
std::string handshake_error_text(const boost::system::error_code& error, SSL* ssl);

// The text of the TLS library's most recent errors on this thread, cleared as they are read;
// `fallback` when it has none.
std::string take_openssl_errors(std::string_view fallback);

}  // namespace qel_common::tls
