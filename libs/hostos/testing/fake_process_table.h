// A process table the test fills: processes by id with a name and, where set, an executable.
//   auto table = std::make_unique<FakeProcessTable>();
//   table->add(4242, "service", "/opt/app/service");
//   hostos::testing::Override<hostos::ProcessTable> processes(std::move(table));
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "libs/hostos/process_table.h"

namespace hostos::testing {

class FakeProcessTable : public ProcessTable {
 public:
  // A process without an executable answers the executable query with "permission denied".
  void add(uint32_t pid, std::string name, std::optional<std::string> executable = std::nullopt) {
    names_[pid] = std::move(name);
    if (executable) executables_[pid] = std::move(*executable);
  }

  Result<std::string> executable_path(uint32_t pid) override {
    if (!names_.contains(pid)) return std::make_error_code(std::errc::no_such_process);
    auto found = executables_.find(pid);
    if (found == executables_.end()) return std::make_error_code(std::errc::permission_denied);
    return found->second;
  }
  std::map<uint32_t, std::string> names() override { return names_; }
  bool is_running(uint32_t pid) override { return names_.contains(pid); }

 private:
  std::map<uint32_t, std::string> names_;
  std::map<uint32_t, std::string> executables_;
};

}  // namespace hostos::testing
