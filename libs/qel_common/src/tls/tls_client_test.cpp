/*
 * Runs real handshakes with both TLS stacks against a local scripted server and compares each
 * outcome with what the stack's policy should give. servers() issues the certificates, a
 * ScriptedTlsServer presents one of them, connect() drives a client against its port, and
 * expect_outcome() judges the result. The last tests look past success or failure, at the
 * negotiated version and suite and at the client hellos the server kept.
 */
#include "libs/qel_common/src/tls/tls_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "libs/qel_common/src/tls/testing/handshake_probe.h"
#include "libs/qel_common/src/tls/testing/scripted_tls_server.h"
#include "libs/qel_common/src/tls/testing/test_ca.h"
#include "libs/qel_common/src/tls/testing/trust_store.h"
#include "libs/qel_common/src/verifier/verifier.h"

namespace qel_common::tls {
namespace {

using testing::Credential;
using ::testing::HasSubstr;
using testing::Probe;
using testing::ScriptedTlsServer;
using testing::TestCa;

// The servers a client meets: the certificate presented, where it listens, and the name the
// client checks it against.
struct Server {
  std::string label;
  Credential credential;
  std::string host;
  std::string address = "127.0.0.1";
  bool cbc_only = false;
};

// What each stack makes of a server: "" for a handshake that succeeds, else a part of the
// error text.
struct Row {
  std::string server;
  std::string platform;
  std::string in_process;
};

// Makes the test CA's certificate trusted for the verifying runs, so that only the self-signed
// server has an unknown issuer.
class TlsClientTest : public ::testing::Test {
 protected:
  TlsClientTest() : trust_(ca_.certificate_pem()) {}

  // Issues new certificates at every call. The first entry must stay one that verifies under both
  // stacks, because two tests take servers().front() for a handshake that has to succeed.
  std::vector<Server> servers() const {
    return {
        {"dns name", ca_.issue({.dns_names = {"localhost"}}), "localhost"},
        {"ipv4", ca_.issue({.ip_addresses = {"127.0.0.1"}}), "127.0.0.1"},
        {"ipv6", ca_.issue({.ip_addresses = {"::1"}}), "::1", "::1"},
        {"wrong name", ca_.issue({.dns_names = {"other.example"}}), "localhost"},
        {"name in the subject only", ca_.issue({.common_name = "localhost"}), "localhost"},
        {"wrong ip", ca_.issue({.ip_addresses = {"127.0.0.2"}}), "127.0.0.1"},
        {"ip in a dns entry", ca_.issue({.dns_names = {"127.0.0.1"}}), "127.0.0.1"},
        {"expired", ca_.issue({.dns_names = {"localhost"}, .expired = true}), "localhost"},
        {"self-signed", TestCa::self_signed({.dns_names = {"localhost"}}), "localhost"},
        {"cbc only", ca_.issue({.dns_names = {"localhost"}}), "localhost", "127.0.0.1", true},
    };
  }

  static Result<testing::Negotiated> connect(const Server& server, TlsType kind,
                                             bool accept_invalid, ScriptedTlsServer& running) {
    return testing::probe_handshake(
        Probe{kind, accept_invalid, server.host, server.address, running.port()});
  }

  // Declared before trust_, whose initializer reads this CA's certificate: members are built in
  // declaration order.
  TestCa ca_;
  testing::TrustStore trust_;
};

// An empty expected text means success. The ASSERT leaves this helper before error() is asked of a
// successful outcome, but it does not end the calling test, which goes on to the next stack or
// server.
void expect_outcome(const Result<testing::Negotiated>& outcome, const std::string& expected) {
  if (expected.empty()) {
    EXPECT_TRUE(outcome.has_value()) << outcome.error().message();
  } else {
    ASSERT_FALSE(outcome.has_value());
    EXPECT_THAT(outcome.error().message(), HasSubstr(expected));
  }
}

TEST_F(TlsClientTest, VerifyingStacks_CheckChainDatesAndName) {
  const Row rows[] = {
      {"dns name", "", ""},
      {"ipv4", "", ""},
      {"ipv6", "", ""},
      {"wrong name", "hostname mismatch", "hostname mismatch"},
      // The in-process client matches subjectAltName entries only, as web-PKI clients do; the
      // platform stack keeps its library's default and reads the subject's common name when a
      // certificate has no DNS entries.
      {"name in the subject only", "", "hostname mismatch"},
      {"wrong ip", "IP address mismatch", "IP address mismatch"},
      // A literal is matched against IP-address entries only.
      {"ip in a dns entry", "IP address mismatch", "IP address mismatch"},
      {"expired", "certificate has expired", "certificate has expired"},
      {"self-signed", "self-signed certificate", "self-signed certificate"},
      // The in-process policy takes AEAD suites only; the platform's defaults take CBC too.
      {"cbc only", "", "handshake failure"},
  };
  for (const Server& server : servers()) {
    SCOPED_TRACE(server.label);
    // The label joins the two tables. The search result is dereferenced directly, so an entry
    // added to servers() needs a row with the same label here.
    const Row& row = *std::find_if(std::begin(rows), std::end(rows),
                                   [&](const Row& r) { return r.server == server.label; });
    ScriptedTlsServer running({server.credential, server.address, server.cbc_only});
    expect_outcome(connect(server, TlsType::NativeTls, false, running), row.platform);
    expect_outcome(connect(server, TlsType::InternalTls, false, running), row.in_process);
  }
}

// With verification off, the chain, dates and name no longer matter, but the suite policy still
// does: "cbc only" fails in the in-process client because the two sides share no suite.
TEST_F(TlsClientTest, AcceptAny_AcceptsEveryCertificateButKeepsThePolicy) {
  for (const Server& server : servers()) {
    SCOPED_TRACE(server.label);
    ScriptedTlsServer running({server.credential, server.address, server.cbc_only});
    expect_outcome(connect(server, TlsType::NativeTls, true, running), "");
    expect_outcome(connect(server, TlsType::InternalTls, true, running),
                   server.cbc_only ? "handshake failure" : "");
  }
}

TEST_F(TlsClientTest, Negotiated_IsTls13ForTheInProcessClientAndTheCbcSuiteForThePlatform) {
  Server server = servers().front();
  ScriptedTlsServer modern({server.credential, server.address});
  auto in_process = connect(server, TlsType::InternalTls, false, modern);
  ASSERT_TRUE(in_process.has_value()) << in_process.error().message();
  EXPECT_EQ(in_process->version, "TLSv1.3");

  // TLS 1.3 has AEAD suites only, so a server limited to CBC brings the connection down to TLS
  // 1.2.
  ScriptedTlsServer cbc({server.credential, server.address, /*cbc_only=*/true});
  auto platform = connect(server, TlsType::NativeTls, false, cbc);
  ASSERT_TRUE(platform.has_value()) << platform.error().message();
  EXPECT_EQ(platform->version, "TLSv1.2");
  EXPECT_EQ(platform->cipher, "ECDHE-ECDSA-AES128-SHA256");
}

// The server name extension carries DNS names, not address literals, so both stacks must leave it
// out for IPv4 and IPv6, with or without brackets.
TEST_F(TlsClientTest, ServerName_IsSentForNamesOnly) {
  struct Case {
    std::string host;
    std::string address;
    std::optional<std::string> sent;
  };
  const Case cases[] = {
      {"localhost", "127.0.0.1", "localhost"},
      {"127.0.0.1", "127.0.0.1", std::nullopt},
      {"::1", "::1", std::nullopt},
      {"[::1]", "::1", std::nullopt},
  };
  for (const Case& c : cases) {
    for (TlsType kind : {TlsType::NativeTls, TlsType::InternalTls}) {
      for (bool accept_invalid : {false, true}) {
        SCOPED_TRACE(c.host + " " + std::string(debug_name(kind)) +
                     (accept_invalid ? " accept-any" : ""));
        // The self-signed certificate for another name makes the verifying runs fail, so the
        // probe's result is dropped: the hello goes out before the client sees a certificate. A
        // new server per run keeps the hello count at one.
        ScriptedTlsServer running({TestCa::self_signed({.dns_names = {"x.example"}}), c.address});
        (void)testing::probe_handshake(
            Probe{kind, accept_invalid, c.host, c.address, running.port()});
        auto hellos = running.hellos();
        ASSERT_EQ(hellos.size(), 1u);
        EXPECT_EQ(hellos[0].server_name, c.sent);
      }
    }
  }
}

// The match covers order and count, so ACCEPT_ANY_SIGALGS in verifier.cpp and
// ACCEPT_ANY_SIGNATURE_SCHEMES must change together. It also needs security level 0 there, as the
// library drops the SHA-1 schemes above it.
TEST_F(TlsClientTest, InProcessAcceptAny_OffersExactlyItsSignatureSchemesInOrder) {
  Server server = servers().front();
  ScriptedTlsServer running({server.credential, server.address});
  ASSERT_TRUE(connect(server, TlsType::InternalTls, true, running).has_value());
  auto hellos = running.hellos();
  ASSERT_EQ(hellos.size(), 1u);
  EXPECT_THAT(hellos[0].signature_schemes,
              ::testing::ElementsAreArray(verifier::ACCEPT_ANY_SIGNATURE_SCHEMES));
}

}  // namespace
}  // namespace qel_common::tls
