#include "libs/qel_common/src/tls/testing/test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>

namespace qel_common::tls::testing {
namespace {

// The free function is part of the type, so the pointers carry no extra state. It must return
// void, which BIO_free_all does and BIO_free does not.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void require(bool ok) {
  if (!ok) std::abort();  // a test fixture that cannot be made
}

Key new_key() {
  Key key(EVP_EC_gen("P-256"));
  require(key != nullptr);
  return key;
}

// The context names both certificates because some values are computed: "hash" digests the
// subject's public key, and "keyid" copies the issuer's key identifier. Both must be in place
// before the call.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  require(extension != nullptr);
  require(X509_add_ext(certificate, extension, -1) == 1);
  // X509_add_ext stored a copy, so this one still has to be freed.
  X509_EXTENSION_free(extension);
}

// A certificate for `key` named `common_name`, issued by `issuer`, or by itself when `issuer`
// is null; not signed yet.
Certificate make_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer,
                             bool expired) {
  Certificate certificate(X509_new());
  require(certificate != nullptr);
  // The field counts from zero: 2 means version 3, which extensions require.
  require(X509_set_version(certificate.get(), 2) == 1);
  unsigned char serial[8];
  require(RAND_bytes(serial, sizeof serial) == 1);
  // Clears the top bit of the most significant byte, 0xFF becoming 0x7F, so the number fits eight
  // bytes as a positive DER integer.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  require(BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get())) != nullptr);
  BN_free(number);

  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  // When self-issued, the issuer name is copied from the subject, which must therefore be filled
  // in already.
  X509* signer = issuer != nullptr ? issuer : certificate.get();
  require(X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer)) == 1);

  constexpr long DAY = 24 * 60 * 60;
  // Expired means valid from two days ago until one day ago; otherwise the span runs from
  // yesterday to 30 days ahead.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), expired ? -2 * DAY : -DAY);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), expired ? -DAY : 30 * DAY);
  require(X509_set_pubkey(certificate.get(), key) == 1);
  add_extension(certificate.get(), signer, NID_subject_key_identifier, "hash");
  return certificate;
}

// Must come last: a field changed afterwards would no longer match the signature. X509_sign
// returns the signature's length, hence the test for more than 0.
void sign(X509* certificate, EVP_PKEY* key) {
  require(X509_sign(certificate, key, EVP_sha256()) > 0);
}

std::string pem_of(X509* certificate) {
  std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>> bio(BIO_new(BIO_s_mem()));
  require(PEM_write_bio_X509(bio.get(), certificate) == 1);
  char* data = nullptr;
  // data points into the BIO's own buffer, so the text is copied before the BIO is freed.
  long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, length);
}

std::string pem_of(EVP_PKEY* key) {
  std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>> bio(BIO_new(BIO_s_mem()));
  require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1);
  char* data = nullptr;
  long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, length);
}

Credential server_credential(const Subject& subject, X509* issuer, EVP_PKEY* issuer_key) {
  Key key = new_key();
  const std::string common_name = !subject.common_name.empty() ? subject.common_name
                                  : subject.dns_names.empty()  ? subject.ip_addresses.at(0)
                                                               : subject.dns_names.front();
  Certificate certificate = make_certificate(key.get(), common_name, issuer, subject.expired);
  X509* signer = issuer != nullptr ? issuer : certificate.get();
  std::string names;
  for (const auto& dns : subject.dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
  for (const auto& ip : subject.ip_addresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
  if (!names.empty()) add_extension(certificate.get(), signer, NID_subject_alt_name, names);
  add_extension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature");
  add_extension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
  if (issuer != nullptr) {
    add_extension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  sign(certificate.get(), issuer_key != nullptr ? issuer_key : key.get());
  return Credential{pem_of(certificate.get()), pem_of(key.get())};
}

}  // namespace

struct TestCa::Keys {
  Key key;
  Certificate certificate;
};

TestCa::TestCa() : keys_(std::make_unique<Keys>()) {
  keys_->key = new_key();
  keys_->certificate = make_certificate(keys_->key.get(), "Test CA", nullptr, /*expired=*/false);
  // Without CA:TRUE and keyCertSign, a verifier would reject the certificates this one signs.
  add_extension(keys_->certificate.get(), keys_->certificate.get(), NID_basic_constraints,
                "critical,CA:TRUE");
  add_extension(keys_->certificate.get(), keys_->certificate.get(), NID_key_usage,
                "critical,keyCertSign,cRLSign");
  sign(keys_->certificate.get(), keys_->key.get());
  certificate_pem_ = pem_of(keys_->certificate.get());
}

// Defined here because unique_ptr needs the complete Keys to delete it.
TestCa::~TestCa() = default;

Credential TestCa::issue(const Subject& subject) const {
  return server_credential(subject, keys_->certificate.get(), keys_->key.get());
}

Credential TestCa::self_signed(const Subject& subject) {
  return server_credential(subject, nullptr, nullptr);
}

}  // namespace qel_common::tls::testing
