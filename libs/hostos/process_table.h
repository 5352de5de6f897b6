// The other processes on the machine as the kernel lists them: the executable a process runs
// (the IPC server's executable check) and the running processes with their names (the
// listener's check that a pid file names a live copy of this program), and whether a process
// still runs (the configuration store's clearing of what killed stores left behind).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "libs/hostos/result.h"
#include "libs/hostos/service_slot.h"

namespace hostos {

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  static std::unique_ptr<ProcessTable> create();

  // The path of the executable process `pid` runs, as the kernel's bytes (not checked for
  // UTF-8); an error when the process does not exist or may not be inspected.
  virtual Result<std::string> executable_path(uint32_t pid) = 0;
  // Every running process by id, with its name as the kernel keeps it (the short command
  // name, which a process may change itself).
  virtual std::map<uint32_t, std::string> names() = 0;
  // Whether a process with this id exists (it may belong to another user, or be another
  // program that got the id later).
  virtual bool is_running(uint32_t pid) = 0;
};

inline ProcessTable& process_table() { return ServiceSlot<ProcessTable>::get(); }

}  // namespace hostos
