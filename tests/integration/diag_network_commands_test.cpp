// The diagnostic tool's network-test commands, run as the program they are, against scripted
// loopback servers: the lines they print are what someone checking a machine reads, so they
// are compared whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "libs/qel_common/src/testing/temp_dir.h"
#include "src/common/testing/fake_rendezvous_server.h"
#include "src/common/testing/fake_stun_server.h"

namespace service_test {
namespace {

using libtessavar::common::testing::FakeRendezvousServer;
using libtessavar::common::testing::FakeStunServer;
using libtessavar::common::testing::NatAnswer;
using libtessavar::common::testing::StunReply;
using Port = NatAnswer::Port;

// What the tool prints on standard output, run with a home folder of its own and an
// application name that no user's process answers under. The arguments are the test's own
// texts, none holding a quote.
std::string diag(const std::vector<std::string>& arguments) {
  qel_common::testing::TempDir home;
  // The process id in the application name keeps test programs that run at the same time apart.
  std::string command = "HOME='" + home.path().string() +
                        "' '" DIAG_BINARY "' --app-name DiagTest" + std::to_string(::getpid());
  // The single quotes keep the shell from reading characters such as the brackets of an IPv6
  // address as a pattern.
  for (const auto& argument : arguments) command += " '" + argument + "'";
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return "popen failed";
  std::string printed;
  char buffer[256];
  while (size_t size = std::fread(buffer, 1, sizeof buffer, out)) printed.append(buffer, size);
  ::pclose(out);
  // The exit status is dropped, so the tests judge a run by its text alone.
  return printed;
}

// The server is destroyed on return, so the caller gets a well-formed address whose listener is
// gone.
std::string closed_address() {
  FakeRendezvousServer gone;
  return gone.address_text();
}

TEST(DiagNatCommands, Lines_GiveTheResultThenWhatIsStored) {
  qel_common::protos::rendezvous::ConfigUpdate update;
  // Differs from the serial=3 that the cases without an update print, so the output shows whether
  // the update was stored.
  update.serial = 9;
  update.rendezvous_servers = {"a.example:1", "b.example:2"};
  NatAnswer with_update, port_above, port_zero;
  with_update.config_update = update;
  port_above.port = Port::SeenPlusOne;
  port_zero.port = Port::Zero;
  const struct {
    const char* name;
    // One answer for each probe in order; probes beyond the end still get an ordinary answer. With
    // {port_zero, {}} the first attempt uses up both entries and fails on the port 0, and the
    // second attempt's two probes run past the script, which makes 4 probes and nat_type=1.
    std::vector<NatAnswer> script;
    std::vector<std::string> options;  // before the command
    std::vector<std::string> command;
    std::string printed;
    // 0 for the proxy case: nat_type=2 is then reached without asking the server.
    size_t probes;
  } cases[] = {
      {"one attempt, the same port twice",
       {},
       {},
       {"nat-attempt"},
       "result=true\nnat_type=1\nserial=3\nrendezvous-servers=\nlocal-ip-addr=127.0.0.1\n",
       2},
      {"one attempt, another port and an update",
       {with_update, port_above},
       {},
       {"nat-attempt"},
       "result=true\nnat_type=2\nserial=9\nrendezvous-servers=a.example:1,b.example:2\n"
       "local-ip-addr=127.0.0.1\n",
       2},
      {"one attempt answered with port 0",
       {port_zero},
       {},
       {"nat-attempt"},
       "result=false\nnat_type=0\nserial=3\nrendezvous-servers=\nlocal-ip-addr=127.0.0.1\n",
       2},
      {"the whole test, again after a pause",
       {port_zero, {}},
       {},
       {"nat-test", "--step-ms", "1"},
       "nat_type=1\nserial=3\nrendezvous-servers=\nlocal-ip-addr=127.0.0.1\n",
       4},
      {"the whole test through a proxy",
       {},
       {"--proxy", "socks5://127.0.0.1:1"},
       {"nat-test"},
       "nat_type=2\nserial=3\nrendezvous-servers=\nlocal-ip-addr=\n",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRendezvousServer server(c.script);
    std::vector<std::string> arguments = {"--rendezvous-host", server.address_text()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    // diag returns only after the tool has ended, so the probes counted next are complete.
    EXPECT_EQ(diag(arguments), c.printed);
    EXPECT_EQ(server.probes().size(), c.probes);
  }
}

TEST(DiagNatCommands, NothingListening_PrintsTheError) {
  const std::string closed = closed_address();
  // local-ip-addr stays empty when no connection is made; the attempt answered with port 0 also
  // fails, yet prints 127.0.0.1.
  EXPECT_EQ(diag({"--rendezvous-host", closed, "nat-attempt"}),
            "result=error: Failed to connect to " + closed +
                "\nnat_type=0\nserial=3\nrendezvous-servers=\nlocal-ip-addr=\n");
}

TEST(DiagLatencyTest, Lines_FollowTheListWithMinusOneForAFailedConnect) {
  FakeRendezvousServer server;
  const std::string closed = closed_address();
  const std::string printed = diag({"latency-test", server.address_text(), closed});
  const std::string first = server.address_text() + " ";
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  ASSERT_EQ(printed.rfind(first, 0), 0u) << printed;
  const size_t end_of_first = printed.find('\n');
  // Without a newline, npos + 1 would wrap to 0 and the last check would compare the whole output.
  ASSERT_NE(end_of_first, std::string::npos);
  // The measured time varies from run to run, so it is only told apart from the failure mark.
  EXPECT_NE(printed.substr(first.size(), end_of_first - first.size()), "-1");
  EXPECT_EQ(printed.substr(end_of_first + 1), closed + " -1\n");
}

TEST(DiagIpv6Test, PrintsTheAddressFoundOrNone) {
  const struct {
    StunReply reply;
    const char* printed;
  } cases[] = {{StunReply::XorMapped, "[2001:db8::5]:0\n"}, {StunReply::Ipv4Mapped, "none\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    boost::asio::io_context io;
    FakeStunServer server(io, {c.reply});
    // diag blocks this thread until the tool ends, so the server needs another one to answer from.
    std::thread serving([&] { io.run(); });
    const std::string printed = diag({"--stun", server.address_text(), "ipv6-test"});
    // stop runs on the thread that serves, so the server is not touched from two threads at once;
    // join then waits for run to return before server and io are destroyed.
    boost::asio::post(io, [&] { server.stop(); });
    serving.join();
    EXPECT_EQ(printed, c.printed);
  }
}

}  // namespace
}  // namespace service_test
