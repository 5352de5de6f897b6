// The failure of one configuration-file load or store. It is logged where the load or store
// ends and never returned to the configuration store's callers. Its text is the kind's fixed
// message alone; the cause (a system error, a TOML error) is kept for debugging, never shown.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace qel_common::config {

class ConfigFileError {
 public:
  enum class Kind {
    BadToml,
    FolderCreation,
    OpenForReading,
    BadFolder,
    Serialization,
    Write,
    Read,
    OpenForWriting,
    Permissions,
  };

  ConfigFileError(Kind kind, std::string cause) : kind_(kind), cause_(std::move(cause)) {}
  // `BadFolder` names the path that has no folder.
  static ConfigFileError bad_folder(std::filesystem::path path);

  Kind kind() const { return kind_; }
  const std::string& cause() const { return cause_; }
  std::string text() const;

 private:
  Kind kind_;
  std::string cause_;
  std::filesystem::path path_;  // for BadFolder
};

}  // namespace qel_common::config
