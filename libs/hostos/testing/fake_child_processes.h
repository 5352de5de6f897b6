// Child processes whose life the test scripts: what spawning gives, what each `try_wait` in
// turn answers, and how `kill` and `wait` end; every call is recorded in order.
//   hostos::testing::Override<hostos::ChildProcesses> children(
//       std::make_unique<FakeChildProcesses>());
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libs/hostos/child_processes.h"

namespace hostos::testing {

class FakeChildProcesses : public ChildProcesses {
 public:
  using WaitAnswer = Result<std::optional<ExitStatus>>;

  void set_spawn_result(Result<pid_t> result) {
    std::lock_guard lock(mu_);
    spawn_result_ = std::move(result);
  }
  // The answers of the next `try_wait` calls, one each; once they are used up the child runs.
  void set_try_wait_answers(std::vector<WaitAnswer> answers) {
    std::lock_guard lock(mu_);
    try_wait_answers_.assign(answers.begin(), answers.end());
  }
  void set_kill_result(Result<void> result) {
    std::lock_guard lock(mu_);
    kill_result_ = std::move(result);
  }
  void set_wait_result(Result<ExitStatus> result) {
    std::lock_guard lock(mu_);
    wait_result_ = std::move(result);
  }
  // "spawn <program> <arguments...>", "try_wait <pid>", "kill <pid>", "wait <pid>".
  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  Result<pid_t> spawn(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments) override {
    std::lock_guard lock(mu_);
    std::string call = "spawn " + program.native();
    for (const auto& argument : arguments) call += " " + argument;
    calls_.push_back(call);
    return spawn_result_;
  }
  Result<std::optional<ExitStatus>> try_wait(pid_t child) override {
    std::lock_guard lock(mu_);
    calls_.push_back("try_wait " + std::to_string(child));
    if (try_wait_answers_.empty()) return std::optional<ExitStatus>();
    WaitAnswer answer = try_wait_answers_.front();
    try_wait_answers_.pop_front();
    return answer;
  }
  Result<void> kill(pid_t child) override {
    std::lock_guard lock(mu_);
    calls_.push_back("kill " + std::to_string(child));
    return kill_result_;
  }
  Result<ExitStatus> wait(pid_t child) override {
    std::lock_guard lock(mu_);
    calls_.push_back("wait " + std::to_string(child));
    return wait_result_;
  }

 private:
  mutable std::mutex mu_;
  Result<pid_t> spawn_result_ = pid_t{4242};                   // guarded by mu_
  std::deque<WaitAnswer> try_wait_answers_;                    // guarded by mu_
  Result<void> kill_result_;                                   // guarded by mu_
  Result<ExitStatus> wait_result_ = ExitStatus::signalled(9);  // guarded by mu_
  std::vector<std::string> calls_;                             // guarded by mu_
};

}  // namespace hostos::testing
