// A `hostos::Process` with the process id, thread number and executable (or its failure) of
// the test's choosing:
//   hostos::testing::Override<hostos::Process> p(std::make_unique<FakeProcess>(77, 5));
#pragma once

#include <utility>

#include "libs/hostos/process.h"

namespace hostos::testing {

class FakeProcess : public Process {
 public:
  FakeProcess(pid_t pid, uint64_t thread_number,
              Result<std::filesystem::path> executable = std::filesystem::path("/fake/service"))
      : pid_(pid), thread_number_(thread_number), executable_(std::move(executable)) {}

  pid_t pid() override { return pid_; }
  uint64_t thread_number() override { return thread_number_; }
  Result<std::filesystem::path> executable_path() override { return executable_; }

 private:
  pid_t pid_;
  uint64_t thread_number_;
  Result<std::filesystem::path> executable_;
};

}  // namespace hostos::testing
