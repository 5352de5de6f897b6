/*
 * Tests the order of the two rules and what each one logs. The fixture fakes the process, the
 * console and the process table for the whole test; check() adds the peer's credentials for one
 * call, so tests vary only the pid and user id.
 */
#include "src/ipc/auth/peer_checks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libs/hostos/testing/fake_console.h"
#include "libs/hostos/testing/fake_peer_credentials.h"
#include "libs/hostos/testing/fake_process.h"
#include "libs/hostos/testing/fake_process_table.h"
#include "libs/hostos/testing/override.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/testing/temp_dir.h"

namespace libtessavar::ipc::ipc_auth {
namespace {

using hostos::testing::FakeConsole;
using hostos::testing::FakePeerCredentials;
using hostos::testing::Override;
using qel_common::log::testing::CaptureLog;

// The service and a peer that runs the same executable as pid 4242; the console owned by 501.
class PeerChecks : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared: dir_ must stay before exe_, and exe_
  // before self_, because each initialiser uses the one before.
  PeerChecks()
      : exe_(std::filesystem::canonical(dir_.write("app/service", "#!"))),
        self_(std::make_unique<hostos::testing::FakeProcess>(1, 1, exe_)),
        console_(std::make_unique<FakeConsole>(501)),
        processes_(std::make_unique<hostos::testing::FakeProcessTable>()) {
    // The override hands out the interface type, so the cast is needed to reach the fake's add().
    static_cast<hostos::testing::FakeProcessTable&>(processes_.get()).add(4242, "x", exe_);
  }

  bool check(std::optional<uint32_t> pid, std::optional<uint32_t> uid) {
    Override<hostos::PeerCredentials> peer(std::make_unique<FakePeerCredentials>(pid, uid));
    // The faked credentials answer in place of the kernel, so no real socket is needed.
    return peer_passes_checks(-1, "_service", limiter_);
  }

  // A limiter of the test's own: with the shared one, a refusal logged by one test could suppress
  // the line another expects.
  RejectLogLimiter limiter_;
  qel_common::testing::TempDir dir_;
  std::filesystem::path exe_;
  Override<hostos::Process> self_;
  Override<hostos::Console> console_;
  Override<hostos::ProcessTable> processes_;
};

TEST_F(PeerChecks, RightUserAndExecutable_IsServedSilently) {
  CaptureLog capture;
  EXPECT_TRUE(check(4242, 0));
  EXPECT_TRUE(check(4242, 501));
  EXPECT_TRUE(capture.messages().empty());
}

// Both rules would refuse this peer, so a single line shows that the second never ran.
TEST_F(PeerChecks, WrongUser_IsRefusedBeforeTheExecutableRule) {
  CaptureLog capture;
  EXPECT_FALSE(check(std::nullopt, 502));  // no pid: the executable rule would log its own line
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{
                "Rejected unauthorized connection on protected service-scoped IPC channel: "
                "postfix=_service, peer_uid=Some(502), active_uid=Some(501)"});
}

// Root passes the user-id rule, and two refusals in quick succession both appear, so the limiter
// has no part in them.
TEST_F(PeerChecks, WrongExecutable_IsLoggedEveryTime) {
  CaptureLog capture;
  const std::string line =
      "Rejected unauthorized connection on protected service-scoped IPC channel due to "
      "executable mismatch: postfix=_service, peer_pid=None, err=Failed to resolve peer pid on "
      "ipc channel '_service'";
  EXPECT_FALSE(check(std::nullopt, 0));
  EXPECT_FALSE(check(std::nullopt, 0));
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{line, line}));
  EXPECT_EQ(capture.records()[0].target, "libtessavar::ipc::ipc_auth");
}

}  // namespace
}  // namespace libtessavar::ipc::ipc_auth
