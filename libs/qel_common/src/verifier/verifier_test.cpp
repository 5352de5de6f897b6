#include "libs/qel_common/src/verifier/verifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <string>

#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/tls/testing/handshake_probe.h"
#include "libs/qel_common/src/tls/testing/scripted_tls_server.h"
#include "libs/qel_common/src/tls/testing/test_ca.h"
#include "libs/qel_common/src/tls/testing/trust_store.h"
#include "libs/qel_common/src/verifier/web_pki_roots.h"

namespace qel_common::verifier {
namespace {

using log::testing::CaptureLog;
using ::testing::HasSubstr;
using tls::testing::ScriptedTlsServer;
using tls::testing::TestCa;
using tls::testing::TrustStore;

constexpr char WARNING_START[] = "native root CA certificate loading errors: ";

// A PEM block whose base64 is fine but whose content is no certificate.
constexpr char NOT_A_CERTIFICATE[] =
    "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n";
// A PEM block that cannot be read at all.
constexpr char BROKEN_BLOCK[] = "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n";
// A block that never ends: the reader takes the next block's lines as its own.
constexpr char UNENDED_BLOCK[] = "-----BEGIN CERTIFICATE-----\nAAAA\n";

// Target and level are checked with EXPECT, so a warning logged under the wrong one fails the
// calling test but is still counted. Messages without the prefix are passed over.
std::vector<std::string> warnings(const CaptureLog& capture) {
  std::vector<std::string> found;
  for (const auto& record : capture.records()) {
    if (record.message.starts_with(WARNING_START)) {
      EXPECT_EQ(record.target, "qel_common::verifier");
      EXPECT_EQ(record.level, log::Level::Warn);
      found.push_back(record.message);
    }
  }
  return found;
}

class ClientConfigTest : public ::testing::Test {
 protected:
  ClientConfigTest()
      : trust_(""), server_({ca_.issue({.dns_names = {"localhost"}}), "127.0.0.1"}) {}

  // Whether the in-process client trusts the test CA's server as the trust store now stands.
  bool trusts_test_ca() {
    // The name given here is the one in the server's certificate, so a failed handshake points to
    // the trust store and not to a name mismatch.
    auto outcome = tls::testing::probe_handshake(
        {tls::TlsType::InternalTls, false, "localhost", "127.0.0.1", server_.port()});
    return outcome.has_value();
  }

  // Must stay declared ahead of server_, whose initialiser issues a certificate from it.
  TestCa ca_;
  TrustStore trust_;
  ScriptedTlsServer server_;
};

TEST_F(ClientConfigTest, SystemRoots_AreReadAtEveryCall) {
  CaptureLog capture;
  EXPECT_FALSE(trusts_test_ca());
  trust_.dir().write("roots.pem", ca_.certificate_pem());
  // Nothing is restarted between the two probes, so this success shows that the file written in
  // between was read.
  EXPECT_TRUE(trusts_test_ca());
  EXPECT_THAT(warnings(capture), ::testing::IsEmpty());
}

TEST_F(ClientConfigTest, HashedNamesInTheFolder_AreRoots) {
  // Eight hex digits, a dot and a number is the form OpenSSL uses for certificate folders. The
  // digits are a fixed text, not computed from the certificate, so the form of the name is enough.
  trust_.dir().write("certs/0badcafe.0", ca_.certificate_pem());
  EXPECT_TRUE(trusts_test_ca());
}

TEST_F(ClientConfigTest, OtherNamesInTheFolder_AreNotRead) {
  trust_.dir().write("certs/test-ca.pem", ca_.certificate_pem());
  EXPECT_FALSE(trusts_test_ca());
}

TEST_F(ClientConfigTest, TrustStoreProblems_AreWarnedOncePerCallAndTheRestIsKept) {
  struct Row {
    std::string label;
    std::string file_content;  // written to the trust file unless `file_missing`
    bool file_missing;
    std::string warning;  // part of the warning, "" for none
    bool test_ca_trusted;
  };
  const std::string ca = ca_.certificate_pem();
  const Row rows[] = {
      {"missing file", "", true, "No such file", false},
      {"not a certificate", NOT_A_CERTIFICATE + ca, false, "", true},
      {"broken block after a good one", ca + BROKEN_BLOCK, false, "roots.pem", true},
      {"broken block before a good one", BROKEN_BLOCK + ca, false, "roots.pem", true},
      // The reader raises no error here; what it makes of the two blocks is no certificate.
      {"unended block before a good one", UNENDED_BLOCK + ca, false, "", false},
      // No PEM block at all is an empty store, not an error.
      {"no PEM at all", "garbage\n", false, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    if (row.file_missing) {
      TrustStore::set_file(trust_.dir().path() / "absent.pem");
    } else {
      TrustStore::set_file(trust_.dir().write("roots.pem", row.file_content));
    }
    CaptureLog capture;
    ASSERT_TRUE(client_config(false).has_value());
    ASSERT_TRUE(client_config(false).has_value());
    auto found = warnings(capture);
    if (row.warning.empty()) {
      EXPECT_THAT(found, ::testing::IsEmpty());
    } else {
      ASSERT_EQ(found.size(), 2u);
      EXPECT_THAT(found[0], HasSubstr(row.warning));
    }
    capture.clear();
    EXPECT_EQ(trusts_test_ca(), row.test_ca_trusted);
  }
}

TEST_F(ClientConfigTest, MissingFolder_IsWarned) {
  TrustStore::set_folder(trust_.dir().path() / "absent");
  CaptureLog capture;
  ASSERT_TRUE(client_config(false).has_value());
  auto found = warnings(capture);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_THAT(found[0], HasSubstr("absent"));
}

TEST_F(ClientConfigTest, AcceptAny_ReadsNoRootsAndSucceeds) {
  // Points at a file that does not exist, so any attempt to read the roots would show up as a
  // warning.
  TrustStore::set_file(trust_.dir().path() / "absent.pem");
  CaptureLog capture;
  auto config = client_config(true);
  ASSERT_TRUE(config.has_value());
  EXPECT_FALSE(config->verifies_server);
  EXPECT_THAT(warnings(capture), ::testing::IsEmpty());
}

TEST(WebPkiRoots, EveryAnchorParses) {
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(web_pki_roots().empty());
  for (std::string_view pem : web_pki_roots()) {
    // The length is passed because a string_view need not end in a NUL. The BIO reads the text in
    // place, and X509_free accepts the null left by a failed parse.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* anchor = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    EXPECT_NE(anchor, nullptr) << pem.substr(0, 80);
    X509_free(anchor);
    BIO_free(bio);
  }
}

}  // namespace
}  // namespace qel_common::verifier
