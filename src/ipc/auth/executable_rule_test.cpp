/*
 * Runs the executable rule on real files in a temporary folder, while the process table and this
 * process's own executable are faked. The fixture lays out the files and links; check() installs
 * both fakes for a single call, so a case is just a channel, an own path and a peer path. The
 * application's name and the kept executable path are process-wide, so the fixture resets both
 * when a test ends.
 */
#include "src/ipc/auth/executable_rule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "libs/hostos/testing/fake_process.h"
#include "libs/hostos/testing/fake_process_table.h"
#include "libs/hostos/testing/override.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/testing/temp_dir.h"

namespace libtessavar::ipc::ipc_auth {
namespace {

namespace fs = std::filesystem;
using hostos::testing::FakeProcess;
using hostos::testing::FakeProcessTable;
using hostos::testing::Override;

constexpr uint32_t PEER = 4242;

// An installed product: the service and its siblings in app/, an unrelated folder beside it.
class ExecutableRule : public ::testing::Test {
 protected:
  // The old name is saved in the initialiser, before the body replaces it, so that the destructor
  // can put it back.
  ExecutableRule() : app_name_(qel_common::config::APP_NAME.get()) {
    qel_common::config::APP_NAME.set("VintORAL");
    // app/service and app/SERVICE are two files only where file names are case-sensitive;
    // elsewhere the cases that expect a refusal between them would compare a file with itself.
    for (const char* name :
         {"app/service", "app/SERVICE", "app/vINTORAl", "app/helper", "other/service"}) {
      dir_.write(name, "#!");
    }
    // Shares the inode of app/service under a name that does not qualify as a sibling, so it can
    // pass only as the same file.
    fs::create_hard_link(at("app/service"), at("app/hard"));
    fs::create_symlink(at("app/service"), at("link"));
  }

  // Without dropping the kept path, the executable of one test would be taken as the own one in
  // the next.
  ~ExecutableRule() override {
    testing::forget_current_exe_canonical_path();
    qel_common::config::APP_NAME.set(app_name_);
  }

  // Resolves the folder only: "link" must reach the rule unresolved, and app/gone need not exist.
  fs::path at(const std::string& relative) const { return fs::canonical(dir_.path()) / relative; }

  // Runs the rule with this process's executable `own` and a peer running `peer`.
  qel_common::Result<void> check(std::string_view postfix, const std::string& own,
                                 std::optional<std::string> peer) {
    auto table = std::make_unique<FakeProcessTable>();
    // A peer without a path is still listed under its pid, which gives the "known pid, unreadable
    // path" case.
    table->add(PEER, "service", peer ? std::optional(at(*peer).native()) : std::nullopt);
    Override<hostos::ProcessTable> processes(std::move(table));
    // With no path kept, the rule reads this fake afresh on each call, which is what lets every
    // case choose its own executable.
    Override<hostos::Process> self(std::make_unique<FakeProcess>(1, 1, at(own)));
    return ensure_peer_executable_matches_current_by_pid_opt(postfix, PEER);
  }

  std::string app_name_;
  qel_common::testing::TempDir dir_;
};

TEST_F(ExecutableRule, WhichPeersPass) {
  struct Case {
    const char* postfix;
    const char* own;
    const char* peer;
    bool passes;
  };
  // The name set is VintORAL, so app/vINTORAl qualifies: both read "vintoral" in lower case.
  // "_service_x" shows that the whole postfix must match, and other/service that the right name in
  // another folder is not enough.
  const Case cases[] = {
      {"_service", "app/service", "app/service", true},
      {"_service", "app/service", "app/hard", true},  // same device and inode
      {"_service", "app/service", "link", true},      // canonical path
      {"_uinput_1", "app/service", "app/hard", true},
      // Siblings named "service" or the application's name, in any ASCII case.
      {"_service", "app/service", "app/SERVICE", true},
      {"_service", "app/service", "app/vINTORAl", true},
      {"_service", "app/SERVICE", "app/vINTORAl", true},
      {"_uinput_1", "app/service", "app/SERVICE", false},  // siblings only on "_service"
      {"_service_x", "app/service", "app/SERVICE", false},
      {"_service", "app/helper", "app/SERVICE", false},  // the own name must qualify too
      {"_service", "app/service", "app/helper", false},
      {"_service", "app/service", "other/service", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.postfix) + ": " + c.own + " <- " + c.peer);
    auto result = check(c.postfix, c.own, c.peer);
    EXPECT_EQ(result.has_value(), c.passes) << (result ? "" : result.error().message());
  }
}

// Both names would qualify as siblings on "_service", so the channel alone causes this refusal.
TEST_F(ExecutableRule, Mismatch_NamesBothPaths) {
  auto result = check("_uinput_1", "app/service", "app/SERVICE");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Peer executable path mismatch on ipc channel '_uinput_1': peer_pid=4242, peer_exe='" +
                at("app/SERVICE").native() + "', current_exe='" + at("app/service").native() + "'");
}

TEST_F(ExecutableRule, UnreadablePaths_GiveTheirErrors) {
  auto no_pid = ensure_peer_executable_matches_current_by_pid_opt("_service", std::nullopt);
  ASSERT_FALSE(no_pid);
  EXPECT_EQ(no_pid.error().message(), "Failed to resolve peer pid on ipc channel '_service'");

  // The pid is known here, so the failure moves on from the pid to the lookup of its path.
  auto no_path = check("_service", "app/service", std::nullopt);
  ASSERT_FALSE(no_path);
  EXPECT_EQ(no_path.error().message(), "Failed to query peer process path from pid 4242");

  // The table does give a path this time, but no file is there to canonicalize.
  auto peer_gone = check("_service", "app/service", "app/gone");
  ASSERT_FALSE(peer_gone);
  EXPECT_EQ(peer_gone.error().message(), "Failed to canonicalize peer executable path '" +
                                             at("app/gone").native() +
                                             "': No such file or directory (os error 2)");

  // The peer's file exists, so the error can come only from the own path.
  auto own_gone = check("_service", "app/gone", "app/service");
  ASSERT_FALSE(own_gone);
  EXPECT_EQ(own_gone.error().message(), "Failed to canonicalize current executable path '" +
                                            at("app/gone").native() +
                                            "': No such file or directory (os error 2)");

  // Here reading the own path fails outright, before there is anything to canonicalize.
  Override<hostos::Process> no_self(
      std::make_unique<FakeProcess>(1, 1, std::make_error_code(std::errc::permission_denied)));
  auto own_unknown = current_exe_canonical_path();
  ASSERT_FALSE(own_unknown);
  EXPECT_EQ(own_unknown.error().message(),
            "Failed to resolve current executable path: Permission denied (os error 13)");
}

TEST_F(ExecutableRule, OwnExecutableReplacedOnDisk_PeersStillMatchThePathTakenFirst) {
  {
    // This fake lasts only to the end of the block; what survives it is the path kept by the next
    // call.
    Override<hostos::Process> self(std::make_unique<FakeProcess>(1, 1, at("app/service")));
    keep_current_exe_canonical_path();
  }
  // As a package upgrade does: a new file under the old name, the running one unlinked.
  fs::remove(at("app/service"));
  // app/hard still holds the old inode, so the new file is sure to get another one.
  dir_.write("app/service", "#! upgraded");
  // Linux adds " (deleted)" to the link of an unlinked executable. No file has that name, so the
  // rule can pass only by using the kept path.
  Override<hostos::Process> upgraded(
      std::make_unique<FakeProcess>(1, 1, fs::path(at("app/service").native() + " (deleted)")));
  auto table = std::make_unique<FakeProcessTable>();
  table->add(PEER, "service", at("app/service").native());
  Override<hostos::ProcessTable> processes(std::move(table));
  auto result = ensure_peer_executable_matches_current_by_pid_opt("_service", PEER);
  // The streamed text is evaluated only when the check fails, so error() is not called on a
  // success.
  EXPECT_TRUE(result) << result.error().message();
}

}  // namespace
}  // namespace libtessavar::ipc::ipc_auth
