#include "libs/qel_common/src/verifier/verifier.h"

#include <fmt/ranges.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/verifier/native_roots.h"
#include "libs/qel_common/src/verifier/web_pki_roots.h"

namespace qel_common::verifier {
namespace {

constexpr char LOG_TARGET[] = "qel_common::verifier";

// TLS 1.2 suites: forward-secret key exchange with an AEAD cipher, nothing else.
constexpr char TLS12_SUITES[] =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256";
constexpr char TLS13_SUITES[] =
    "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr char GROUPS[] = "X25519:P-256:P-384";
// ACCEPT_ANY_SIGNATURE_SCHEMES in the library's names.
constexpr char ACCEPT_ANY_SIGALGS[] =
    "RSA+SHA1:ECDSA+SHA1:RSA+SHA256:ECDSA+SHA256:RSA+SHA384:ECDSA+SHA384:RSA+SHA512:"
    "ECDSA+SHA512:rsa_pss_rsae_sha256:rsa_pss_rsae_sha384:rsa_pss_rsae_sha512:ed25519:ed448";
// The system's default level; the accept-any mode goes down to 0 only because the library
// drops the SHA-1 schemes above level 0.
constexpr int VERIFYING_SECURITY_LEVEL = 2;

Error library_error(std::string_view step) {
  return Error::format("in-process TLS configuration failed ({}): {}", step,
                       tls::take_openssl_errors("unknown error"));
}

// Parsed once: the compiled-in set never changes. Leaked on purpose, as threads may still
// connect while the process exits.
const std::vector<X509*>& web_pki_anchors() {
  static const std::vector<X509*>* anchors = [] {
    auto* parsed = new std::vector<X509*>;
    for (std::string_view pem : web_pki_roots()) {
      std::unique_ptr<BIO, decltype(&BIO_free)> bio(
          BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
      if (X509* anchor = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        parsed->push_back(anchor);
      }
    }
    ERR_clear_error();
    return parsed;
  }();
  return *anchors;
}

Result<std::shared_ptr<boost::asio::ssl::context>> policy_context() {
  namespace ssl = boost::asio::ssl;
  std::shared_ptr<ssl::context> context;
  // The context's constructor reports a failure of the library by throwing.
  try {
    context = std::make_shared<ssl::context>(ssl::context::tls_client);
  } catch (const boost::system::system_error& failure) {
    return Error::format("in-process TLS configuration failed: {}", failure.what());
  }
  SSL_CTX* ctx = context->native_handle();
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1) {
    return library_error("protocol versions");
  }
  if (SSL_CTX_set_cipher_list(ctx, TLS12_SUITES) != 1 ||
      SSL_CTX_set_ciphersuites(ctx, TLS13_SUITES) != 1) {
    return library_error("cipher suites");
  }
  if (SSL_CTX_set1_groups_list(ctx, GROUPS) != 1) return library_error("groups");
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
  return context;
}

// The compiled-in anchors, then the system's roots; a root that does not parse is skipped.
Result<void> install_roots(SSL_CTX* ctx) {
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return library_error("root store");
  SSL_CTX_set_cert_store(ctx, store);  // owned by the context from here
  for (X509* anchor : web_pki_anchors()) X509_STORE_add_cert(store, anchor);

  NativeRoots native = load_native_roots();
  if (!native.errors.empty()) {
    QEL_WARN(LOG_TARGET, "native root CA certificate loading errors: {}", native.errors);
  }
  for (const std::vector<uint8_t>& der : native.certificates) {
    const unsigned char* cursor = der.data();
    std::unique_ptr<X509, decltype(&X509_free)> root(
        d2i_X509(nullptr, &cursor, static_cast<long>(der.size())), &X509_free);
    if (root) X509_STORE_add_cert(store, root.get());
  }
  ERR_clear_error();  // skipped roots and duplicates leave their errors behind
  return {};
}

}  // namespace

Result<tls::ClientConfig> client_config(bool accept_invalid) {
  auto context = policy_context();
  if (!context) return context.error();
  SSL_CTX* ctx = (*context)->native_handle();

  if (accept_invalid) {
    SSL_CTX_set_security_level(ctx, 0);
    if (SSL_CTX_set1_sigalgs_list(ctx, ACCEPT_ANY_SIGALGS) != 1) {
      return library_error("signature schemes");
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    return tls::ClientConfig{std::move(*context), false};
  }

  SSL_CTX_set_security_level(ctx, VERIFYING_SECURITY_LEVEL);
  if (auto installed = install_roots(ctx); !installed) return installed.error();
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // Names are matched against subjectAltName entries only, as web-PKI clients do: a subject
  // common name alone never names the server. Each connection inherits this and adds its own
  // wildcard rule (tls::prepare_connection).
  X509_VERIFY_PARAM_set_hostflags(SSL_CTX_get0_param(ctx), X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  return tls::ClientConfig{std::move(*context), true};
}

}  // namespace qel_common::verifier
