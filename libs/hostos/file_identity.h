// Which file a path names, as device and inode numbers, so two paths (a link, a second hard
// link) can be recognised as the same file. Used by the IPC server's executable check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "libs/hostos/result.h"
#include "libs/hostos/service_slot.h"

namespace hostos {

struct FileIdentity {
  uint64_t device;
  uint64_t inode;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class FileIdentities {
 public:
  virtual ~FileIdentities() = default;
  static std::unique_ptr<FileIdentities> create();

  // The identity of the file `path` names, links followed.
  virtual Result<FileIdentity> of(const std::filesystem::path& path) = 0;
};

inline FileIdentities& file_identities() { return ServiceSlot<FileIdentities>::get(); }

}  // namespace hostos
