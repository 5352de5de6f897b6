// A certificate authority made in memory for one test (no key is ever stored in the tree):
// server certificates it signs for DNS names and IP addresses, valid or expired, and
// self-signed ones it did not sign. Tests trust it by pointing SSL_CERT_FILE at its PEM.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qel_common::tls::testing {

// A server's certificate and private key, both PEM.
struct Credential {
  std::string certificate_pem;
  std::string key_pem;
};

// With no DNS names and no IP addresses the certificate has no subjectAltName at all.
struct Subject {
  std::vector<std::string> dns_names{};
  std::vector<std::string> ip_addresses{};
  bool expired = false;       // valid until yesterday
  std::string common_name{};  // the subject's CN; empty: the first DNS name, else the first IP
};

class TestCa {
 public:
  TestCa();
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  const std::string& certificate_pem() const { return certificate_pem_; }
  Credential issue(const Subject& subject) const;

  // Issued by itself, for `subject`: no trust store holds it.
  static Credential self_signed(const Subject& subject);

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::string certificate_pem_;
};

}  // namespace qel_common::tls::testing
