// A `hostos::Process` with the process id and thread number of the test's choosing:
//   hostos::testing::Override<hostos::Process> p(std::make_unique<FakeProcess>(77, 5));
#pragma once

#include "libs/hostos/process.h"

namespace hostos::testing {

class FakeProcess : public Process {
 public:
  FakeProcess(pid_t pid, uint64_t thread_number) : pid_(pid), thread_number_(thread_number) {}

  pid_t pid() override { return pid_; }
  uint64_t thread_number() override { return thread_number_; }
  Result<std::filesystem::path> executable_path() override {
    return std::filesystem::path("/fake/service");
  }

 private:
  pid_t pid_;
  uint64_t thread_number_;
};

}  // namespace hostos::testing
