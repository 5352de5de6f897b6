#include "libs/qel_common/src/tls/client_config.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/error.hpp>

namespace qel_common::tls {
namespace {

// "[::1]" becomes "::1", the form that make_address and the certificate check can parse; other
// input comes back unchanged. The result is a view into the caller's text.
std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

}  // namespace

std::string take_openssl_errors(std::string_view fallback) {
  std::string text;
  char buffer[256];
  // ERR_get_error removes the oldest entry and gives 0 once the queue is empty, so several errors
  // read oldest first.
  while (unsigned long code = ERR_get_error()) {
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text.empty() ? std::string(fallback) : text;
}

Result<void> prepare_connection(const ClientConfig& config, SSL* ssl, std::string_view host) {
  const std::string name(without_brackets(host));
  boost::system::error_code not_an_address;
  boost::asio::ip::make_address(name, not_an_address);
  const bool is_literal = !not_an_address;

  // SSL_set_tlsext_host_name is this call behind a macro with a C-style cast.
  if (!is_literal && SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                              const_cast<char*>(name.c_str())) != 1) {
    return Error::format("cannot send {} as the TLS server name: {}", name,
                         take_openssl_errors("invalid name"));
  }
  if (!config.verifies_server) return {};

  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  const int set = is_literal ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str())
                             : X509_VERIFY_PARAM_set1_host(param, name.data(), name.size());
  if (set != 1) {
    return Error::format("cannot check the certificate against {}: {}", name,
                         take_openssl_errors("invalid name"));
  }
  // A wildcard stands for exactly one leftmost label, as the web PKI has it. Added to what the
  // stack's context set: the in-process client never reads the subject's common name.
  X509_VERIFY_PARAM_set_hostflags(
      param, X509_VERIFY_PARAM_get_hostflags(param) | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return {};
}

std::string handshake_error_text(const boost::system::error_code& error, SSL* ssl) {
  // Without verification the result records what was not checked; it explains nothing.
  if (ssl != nullptr && (SSL_get_verify_mode(ssl) & SSL_VERIFY_PEER) != 0) {
    // Asked before the error code, whose own text would not say why the certificate was refused.
    const long verdict = SSL_get_verify_result(ssl);
    if (verdict != X509_V_OK) {
      return fmt::format("certificate verify failed: {}", X509_verify_cert_error_string(verdict));
    }
  }
  if (error == boost::asio::ssl::error::stream_truncated) {
    return "the server closed the connection during the TLS handshake";
  }
  return error.message();
}

}  // namespace qel_common::tls
