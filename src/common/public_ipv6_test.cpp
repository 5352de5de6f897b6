/*
 * Runs the IPv6 test against three scripted STUN servers on loopback, and checks the address range
 * rule by itself. Each `run_with` builds new servers, points STUNS_V6 at them, drives `test_ipv6`
 * to its end and returns how many requests each server got. The cases then read IPV6_RECORD and
 * the captured log. Settings and record are process-wide, so the fixture saves them first and puts
 * them back afterwards.
 */
#include "src/common/public_ipv6.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "libs/hostos/testing/fake_monotonic_clock.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/testing/run_coroutine.h"
#include "src/common/testing/fake_stun_server.h"

namespace libtessavar::common {
namespace {

namespace asio = boost::asio;
using testing::FakeStunServer;
using testing::StunReply;

// The rows sit on both sides of the range's edges: 2000:: is its lowest address, while
// 1fff:ffff::1 and 4000::1 fall just outside. IPv4 does not count, whether plain or mapped into
// IPv6.
TEST(PublicIpv6, OnlyTheGlobalUnicastRange_CountsAsPublic) {
  const struct {
    const char* address;
    bool global;
  } CASES[] = {
      {"2001:db8::1", true},       {"2000::", true},     {"3fff:ffff::1", true}, {"4000::1", false},
      {"1fff:ffff::1", false},     {"::1", false},       {"fe80::1", false},     {"fd00::1", false},
      {"::ffff:192.0.2.1", false}, {"192.0.2.1", false},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(is_global_unicast(UdpAddress(asio::ip::make_address(c.address), 9)), c.global);
  }
}

// Three scripted STUN servers on loopback in place of the built-in ones, a clock that moves
// only when told, and the process-wide record as it was before the test.
class PublicIpv6Test : public ::testing::Test {
 protected:
  PublicIpv6Test()
      : saved_servers_(STUNS_V6.get()),
        saved_timing_(STUN_TIMING.get()),
        saved_record_(IPV6_RECORD.get()) {
    // Resend after 20 ms and give up after 300 ms, so a server without a usable answer holds a
    // case up only briefly.
    STUN_TIMING.set({std::chrono::milliseconds(20), std::chrono::milliseconds(300)});
    // An empty record has no last run, so the throttle lets the first test of each case through.
    IPV6_RECORD.set({});
  }
  ~PublicIpv6Test() override {
    STUNS_V6.set(saved_servers_);
    STUN_TIMING.set(saved_timing_);
    IPV6_RECORD.set(saved_record_);
  }

  // Runs one test against servers answering as scripted; gives what each server saw.
  std::vector<size_t> run_with(std::array<std::vector<StunReply>, 3> scripts) {
    // Declared before the servers, which use it, so that it is destroyed after them.
    asio::io_context io;
    std::vector<std::unique_ptr<FakeStunServer>> servers;
    for (auto& script : scripts) servers.push_back(std::make_unique<FakeStunServer>(io, script));
    STUNS_V6.set(
        {servers[0]->address_text(), servers[1]->address_text(), servers[2]->address_text()});
    qel_common::testing::run_coroutine(io, stop_after_test(servers));
    std::vector<size_t> requests;
    for (const auto& server : servers) requests.push_back(server->transaction_ids().size());
    return requests;
  }

  hostos::testing::FakeMonotonicClock clock_;
  qel_common::log::testing::CaptureLog log_;

 private:
  static asio::awaitable<bool> stop_after_test(
      const std::vector<std::unique_ptr<FakeStunServer>>& servers) {
    // The servers must stay up until the whole race has ended; stopped earlier, they could leave a
    // query unanswered and change its outcome.
    co_await test_ipv6();
    for (const auto& server : servers) server->stop();
    co_return true;
  }

  std::array<std::string, 3> saved_servers_;
  StunTiming saved_timing_;
  Ipv6Record saved_record_;
};

// Only the third server gives an IPv6 address: the first answers with an IPv4 one, which counts as
// an error, and the second refuses.
TEST_F(PublicIpv6Test, OneGoodServer_WinsTheRaceAndIsStoredWithPortZero) {
  run_with({{{StunReply::Ipv4Mapped}, {StunReply::ErrorAnswer}, {StunReply::XorMapped}}});
  UdpAddress expected = FakeStunServer::MAPPED_V6;
  expected.port(0);
  EXPECT_EQ(IPV6_RECORD.get().stun_ipv6_result, expected);
  EXPECT_EQ(log_.count("Found public IPv6 address via STUN server " + STUNS_V6.get()[2] +
                       ": [2001:db8::5]:0"),
            1u);
  // The local address towards [::1] is not public: nothing else is stored or logged.
  EXPECT_FALSE(log_.contains("locally"));
}

TEST_F(PublicIpv6Test, AllServersFailing_LogsTheLastFailure) {
  // An address stored beforehand shows that a failed test leaves the record's result alone. The
  // last run stays empty, so the throttle does not interfere.
  IPV6_RECORD.write(
      [](Ipv6Record& record) { record.stun_ipv6_result = FakeStunServer::MAPPED_V4; });
  // The answer with the wrong id is ignored, so that query ends only at the 300 ms limit, after
  // the other two have failed. Its timeout is therefore the last failure.
  run_with({{{StunReply::Ipv4Mapped}, {StunReply::WrongId}, {StunReply::ErrorAnswer}}});
  EXPECT_EQ(IPV6_RECORD.get().stun_ipv6_result, FakeStunServer::MAPPED_V4);
  EXPECT_EQ(log_.count("Failed to get public IPv6 address: STUN request timed out"), 1u);
}

TEST_F(PublicIpv6Test, RunsLessThanAMinuteApart_AreThrottled) {
  const std::array<std::vector<StunReply>, 3> scripts = {
      {{StunReply::XorMapped}, {StunReply::XorMapped}, {StunReply::XorMapped}}};
  const auto start = clock_.now();
  EXPECT_EQ(run_with(scripts), (std::vector<size_t>{1, 1, 1}));
  const struct {
    std::chrono::seconds after_start;
    bool runs;
  } CASES[] = {{std::chrono::seconds(59), false},
               {std::chrono::seconds(60), true},
               {std::chrono::seconds(30), false},  // earlier than the last run
               {std::chrono::seconds(121), true}};
  // The rows depend on their order, as only a run that passes the throttle moves the last run. 59
  // s is too soon after 0; 60 s runs and becomes the last run; 30 s lies before it; 121 s is 61 s
  // after it and runs.
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.after_start.count());
    clock_.set(start + c.after_start);
    const auto requests = run_with(scripts);
    EXPECT_EQ(requests[0] + requests[1] + requests[2] > 0, c.runs);
  }
}

}  // namespace
}  // namespace libtessavar::common
