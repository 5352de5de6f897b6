/*
 * Makes the error for a path that has no parent folder and turns each failure kind into its fixed
 * message, where only `BadFolder` adds a detail, the quoted path.
 */
#include "libs/qel_common/src/config/config_file_error.h"

#include "libs/qel_common/src/config/toml_writer.h"

namespace qel_common::config {

// The constructor takes no path, so this is what fills `path_`; a `BadFolder` error made directly
// would print an empty one.
ConfigFileError ConfigFileError::bad_folder(std::filesystem::path path) {
  ConfigFileError error(Kind::BadFolder, "no parent folder");
  error.path_ = std::move(path);
  return error;
}

std::string ConfigFileError::text() const {
  // Without a default case the compiler can warn about a kind that has no text.
  switch (kind_) {
    case Kind::BadToml:
      return "Bad TOML data";
    case Kind::FolderCreation:
      return "Failed to create directory";
    case Kind::OpenForReading:
      return "Failed to load configuration file";
    case Kind::BadFolder:
      return "Bad configuration directory: " + quoted_text(path_.native()) + " is a root or prefix";
    case Kind::Serialization:
      return "Failed to serialize configuration data into TOML";
    case Kind::Write:
      return "Failed to write configuration file";
    case Kind::Read:
      return "Failed to read configuration file";
    case Kind::OpenForWriting:
      return "Failed to open configuration file";
    case Kind::Permissions:
      return "Failed to set configuration file permissions";
  }
  return "";
}

}  // namespace qel_common::config
