// Facts about the running process: its id, the calling thread's number and its executable.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "libs/hostos/result.h"
#include "libs/hostos/service_slot.h"

namespace hostos {

class Process {
 public:
  virtual ~Process() = default;
  static std::unique_ptr<Process> create();

  virtual pid_t pid() = 0;
  // The kernel's number of the calling thread.
  virtual uint64_t thread_number() = 0;
  // The path of this process's own executable.
  virtual Result<std::filesystem::path> executable_path() = 0;
};

inline Process& process() { return ServiceSlot<Process>::get(); }

}  // namespace hostos
