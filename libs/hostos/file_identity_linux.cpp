/*
 * Identifies a file by the device and inode that stat reports for it, or passes on the system's
 * error.
 */
#include <sys/stat.h>

#include <cerrno>

#include "libs/hostos/file_identity.h"
#include "libs/hostos/os_error.h"

namespace hostos {
namespace {

class LinuxFileIdentities : public FileIdentities {
 public:
  Result<FileIdentity> of(const std::filesystem::path& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return last_os_error();
    // Inode numbers are unique only within one device, so both are kept.
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  }
};

}  // namespace

std::unique_ptr<FileIdentities> FileIdentities::create() {
  return std::make_unique<LinuxFileIdentities>();
}

}  // namespace hostos
