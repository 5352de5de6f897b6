/*
 * Exercises the decision to run the codec check, its supervision loop and its once-only start. The
 * decision test sets the option and the received flag through a scoped object that puts both back.
 * Supervision is tested twice: against scripted fakes, comparing the exact order of child calls,
 * pauses and log lines, and against a real child binary, where the operating system confirms that
 * nothing is left unreaped. Overrides have to be in place before the code under test runs, since
 * it looks the services up as it goes.
 */
#include "libs/lumbra/src/common/hwcodec/check_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "libs/hostos/testing/fake_child_processes.h"
#include "libs/hostos/testing/fake_process.h"
#include "libs/hostos/testing/fake_sleeper.h"
#include "libs/hostos/testing/override.h"
#include "libs/lumbra/src/common/hwcodec/hwcodec_state.h"
#include "libs/lumbra/src/common/hwcodec/testing/check_child.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/log/testing/capture.h"

namespace lumbra::common::hwcodec {
namespace {

using namespace std::chrono_literals;
using hostos::ExitStatus;
using hostos::testing::FakeChildProcesses;
using hostos::testing::Override;
using qel_common::log::Level;
using qel_common::log::testing::CaptureLog;
using Answer = FakeChildProcesses::WaitAnswer;

// The generic category makes `message()` return the errno text, such as "No such process" for
// ESRCH, which the expected log lines spell out.
std::error_code os_error(int err) { return std::error_code(err, std::generic_category()); }

// "LEVEL message" for each record.
std::vector<std::string> log_lines(const CaptureLog& log) {
  std::vector<std::string> lines;
  for (const auto& record : log.records()) {
    lines.push_back(std::string(qel_common::log::level_name(record.level)) + " " + record.message);
  }
  return lines;
}

// Puts "enable-hwcodec" in the forced layer and the received flag as a test needs them, and
// both back afterwards.
class CheckState {
 public:
  CheckState(std::optional<std::string> enable_hwcodec, bool received) {
    qel_common::config::FORCED_OPTIONS.write([&](auto& map) {
      if (enable_hwcodec) {
        map["enable-hwcodec"] = *enable_hwcodec;
      } else {
        // An absent option is a case of its own, distinct from an empty one, so a value already in
        // the layer has to go.
        map.erase("enable-hwcodec");
      }
    });
    HWCODEC_CONFIG_RECEIVED.set(received);
  }
  ~CheckState() {
    // Puts the whole map back, not just the one key, so an option that was absent before is absent
    // again.
    qel_common::config::FORCED_OPTIONS.set(saved_options_);
    HWCODEC_CONFIG_RECEIVED.set(saved_received_);
  }

 private:
  // These initializers run before the constructor's body, so both members hold the state from
  // before its writes.
  qel_common::config::SettingsMap saved_options_ = qel_common::config::FORCED_OPTIONS.get();
  bool saved_received_ = HWCODEC_CONFIG_RECEIVED.get();
};

// Only the exact text "N" turns the check off: the lower-case, longer and space-padded forms leave
// it wanted, as do an empty and an absent option. The last two rows show that a received record is
// enough by itself to make it unwanted.
TEST(CheckProcess, Wanted_UnlessTurnedOffByExactlyNOrARecordCameAlready) {
  struct Case {
    std::optional<std::string> enable_hwcodec;
    bool received;
    bool wanted;
  } cases[] = {
      {std::nullopt, false, true}, {"", false, true},   {"Y", false, true},
      {"n", false, true},          {"No", false, true}, {"N ", false, true},
      {"N", false, false},         {"Y", true, false},  {std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.enable_hwcodec.value_or("<absent>") << " " << c.received);
    CheckState state(c.enable_hwcodec, c.received);
    EXPECT_EQ(check_process_wanted(), c.wanted);
  }
}

TEST(CheckProcess, Supervision_FollowsTheChildsLifeAndLogsHowItEnded) {
  const std::string spawn = "spawn /opt/app/service --check-hwcodec-config";
  const std::vector<std::string> three_polls = {spawn, "try_wait 4242", "try_wait 4242",
                                                "try_wait 4242"};
  // Takes `calls` by value, so `three_polls` stays unchanged for the other cases.
  auto plus = [](std::vector<std::string> calls, std::vector<std::string> more) {
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
  };
  // One pause before each of the three polls, then the fixed 30 ms before the ending is reported.
  // That last pause also follows a child that ended by itself: ending at the second poll gives 1s,
  // 1s, 30ms.
  const std::vector<std::chrono::milliseconds> all_pauses = {1s, 1s, 1s, 30ms};
  // A query that succeeded but holds no status: the child has not ended. A failed query holds an
  // error instead.
  const Answer running = std::optional<ExitStatus>();
  const Answer killed = std::optional<ExitStatus>(ExitStatus::signalled(9));
  // The defaults describe a child that spawns, can be killed and is reaped with signal 9; a case
  // names only what differs and what it expects. With no answers listed, the fake has to report
  // "still running" to every query, which the last two cases rely on to reach `wait`.
  struct Case {
    std::string name;
    hostos::Result<std::filesystem::path> executable = std::filesystem::path("/opt/app/service");
    hostos::Result<pid_t> spawned = pid_t{4242};
    std::vector<Answer> answers = {};
    hostos::Result<void> kill_result = {};
    hostos::Result<ExitStatus> wait_result = ExitStatus::signalled(9);
    std::vector<std::string> calls = {};
    std::vector<std::chrono::milliseconds> pauses = {};
    // Each line starts with its text; the kill failure's ends in a source position.
    std::vector<std::string> log = {};
  };
  // The first two cases return before the spawn and the third right after it, so they expect no
  // pauses and no log. In "killed after the last poll", the three polls use up the three `running`
  // answers, the kill follows, and the fourth answer gives the status that is logged. A failed
  // kill does not cut this short: the query still comes after it.
  const Case cases[] = {
      {.name = "own executable unknown", .executable = os_error(ENOENT)},
      {.name = "own executable without a file name", .executable = std::filesystem::path("/")},
      {.name = "spawn fails", .spawned = os_error(EACCES), .calls = {spawn}},
      {.name = "ends during the polls",
       .answers = {running, std::optional<ExitStatus>(ExitStatus::exited(0))},
       .calls = {spawn, "try_wait 4242", "try_wait 4242"},
       .pauses = {1s, 1s, 30ms},
       .log = {"INFO Check hwcodec config, exit with: exit status: 0"}},
      {.name = "a failed poll counts as running",
       .answers = {os_error(EINTR), std::optional<ExitStatus>(ExitStatus::exited(3))},
       .calls = {spawn, "try_wait 4242", "try_wait 4242"},
       .pauses = {1s, 1s, 30ms},
       .log = {"INFO Check hwcodec config, exit with: exit status: 3"}},
      {.name = "killed after the last poll",
       .answers = {running, running, running, killed},
       .calls = plus(three_polls, {"kill 4242", "try_wait 4242"}),
       .pauses = all_pauses,
       .log = {"INFO Check hwcodec config, exit with: signal: 9 (SIGKILL)"}},
      {.name = "the kill fails",
       .answers = {running, running, running, std::optional<ExitStatus>(ExitStatus::exited(0))},
       .kill_result = os_error(ESRCH),
       .calls = plus(three_polls, {"kill 4242", "try_wait 4242"}),
       .pauses = all_pauses,
       .log = {"DEBUG No such process at libs/lumbra/src/common/hwcodec/check_process.cpp:",
               "INFO Check hwcodec config, exit with: exit status: 0"}},
      {.name = "the query after the kill fails",
       .answers = {running, running, running, os_error(ECHILD)},
       .calls = plus(three_polls, {"kill 4242", "try_wait 4242"}),
       .pauses = all_pauses,
       .log = {"ERROR Check hwcodec config, error attempting to wait: No child processes"}},
      {.name = "not ended yet after the kill",
       .calls = plus(three_polls, {"kill 4242", "try_wait 4242", "wait 4242"}),
       .pauses = all_pauses,
       .log = {"INFO Check hwcodec config, status not ready yet, let's really wait",
               "INFO Check hwcodec config, wait result: Ok(signal: 9 (SIGKILL))"}},
      {.name = "the last wait fails",
       .wait_result = os_error(ECHILD),
       .calls = plus(three_polls, {"kill 4242", "try_wait 4242", "wait 4242"}),
       .pauses = all_pauses,
       .log = {"INFO Check hwcodec config, status not ready yet, let's really wait",
               "INFO Check hwcodec config, wait result: Err(No child processes)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so recorded calls and pauses do not carry over to the next.
    Override<hostos::Process> process(
        std::make_unique<hostos::testing::FakeProcess>(1, 1, c.executable));
    Override<hostos::Sleeper> sleeper(std::make_unique<hostos::testing::FakeSleeper>());
    Override<hostos::ChildProcesses> children(std::make_unique<FakeChildProcesses>());
    auto& fake = static_cast<FakeChildProcesses&>(children.get());
    fake.set_spawn_result(c.spawned);
    fake.set_try_wait_answers(c.answers);
    fake.set_kill_result(c.kill_result);
    fake.set_wait_result(c.wait_result);
    CaptureLog log;

    // Runs on this thread, so the records are complete when it returns, and the fake sleeper lets
    // the 1 s pauses pass at once.
    run_check_process(CheckSchedule{3, 1s});

    EXPECT_EQ(fake.calls(), c.calls);
    EXPECT_EQ(static_cast<hostos::testing::FakeSleeper&>(sleeper.get()).pauses(), c.pauses);
    const auto lines = log_lines(log);
    // Ends the test on a mismatch, because the loop below uses the same index for `lines` and
    // `c.log`.
    ASSERT_EQ(lines.size(), c.log.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(lines[i].starts_with(c.log[i])) << lines[i];
  }
}

// Sets the variable that tells the child how to end, for the scope of a test.
class ChildBehaviour {
 public:
  // Has to be constructed before the child is spawned. The destructor removes the variable and
  // does not bring back an earlier value.
  explicit ChildBehaviour(const char* behaviour) {
    ::setenv(testing::CHECK_CHILD_VARIABLE, behaviour, 1);
  }
  ~ChildBehaviour() { ::unsetenv(testing::CHECK_CHILD_VARIABLE); }
};

// Only the process service is replaced here, so spawning, waiting and sleeping are real. The first
// three rows allow up to 3000 × 10 ms = 30 s, while "hang" is killed after two polls, about 20 ms.
TEST(CheckProcess, RealChild_IsSupervisedToItsEndAndLeavesNoZombie) {
  struct Case {
    const char* behaviour;
    CheckSchedule schedule;
    std::string ending;
  } cases[] = {
      // Polls enough for any machine: they stop as soon as the child has ended.
      {"exit:0", {3000, 10ms}, "exit status: 0"},
      {"exit:3", {3000, 10ms}, "exit status: 3"},
      {"crash", {3000, 10ms}, "signal: 11 (SIGSEGV)"},
      {"hang", {2, 10ms}, "signal: 9 (SIGKILL)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    ChildBehaviour behaviour(c.behaviour);
    // Makes the check start the helper binary as "its own executable" instead of this test
    // program.
    Override<hostos::Process> process(std::make_unique<hostos::testing::FakeProcess>(
        1, 1, std::filesystem::path(CHECK_CHILD_BINARY)));
    CaptureLog log;

    run_check_process(c.schedule);

    // Killed, the child's end is logged either at once or after the final wait.
    EXPECT_TRUE(log.contains(c.ending)) << ::testing::PrintToString(log.messages());
    // With -1 and WNOHANG, an unreaped child would give its pid and a running one 0. Only a
    // process with no children left gets -1 with ECHILD.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

// The once-only guard lives as long as the process, so the test runs in a process of its own.
TEST(CheckProcessDeathTest, ManyStarts_RunOneCheckOnTheFullSchedule) {
  // The "threadsafe" style runs the test binary again for the death test, so the once-only flag
  // starts out unused there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Four threads and one later call compete for a single start. The expected 34 calls are 1 spawn,
  // 30 polls, 1 kill, 1 query and 1 wait. The awaited log line is the check's last step, so calls
  // and pauses are complete once it appears; the loop gives up after about 10 s. `_Exit` skips
  // destructors, so the overrides are not taken away from the detached thread, and its code
  // carries the verdict to the parent.
  EXPECT_EXIT(
      {
        CheckState state(std::nullopt, false);
        Override<hostos::Process> process(std::make_unique<hostos::testing::FakeProcess>(1, 1));
        Override<hostos::Sleeper> sleeper(std::make_unique<hostos::testing::FakeSleeper>());
        Override<hostos::ChildProcesses> children(std::make_unique<FakeChildProcesses>());
        auto& fake = static_cast<FakeChildProcesses&>(children.get());
        CaptureLog log;
        std::vector<std::thread> callers;
        for (int i = 0; i < 4; ++i) callers.emplace_back(start_check_process);
        for (auto& caller : callers) caller.join();
        start_check_process();
        // The child never ends by itself: killed after 30 polls, then reaped by the wait.
        const std::string end = "Check hwcodec config, wait result: Ok(signal: 9 (SIGKILL))";
        for (int i = 0; i < 1000 && log.count(end) == 0; ++i) std::this_thread::sleep_for(10ms);
        std::vector<std::chrono::milliseconds> pauses(30, 1s);
        pauses.push_back(30ms);
        const auto calls = fake.calls();
        const bool ok =
            log.count(end) == 1 && calls.size() == 34 &&
            calls.front() == "spawn /fake/service --check-hwcodec-config" &&
            static_cast<hostos::testing::FakeSleeper&>(sleeper.get()).pauses() == pauses;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumbra::common::hwcodec
