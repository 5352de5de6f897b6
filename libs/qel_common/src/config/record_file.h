// Writing a configuration record to its file: the whole text goes to a temporary file beside
// the record file (mode 0600, synced to disk) that is then renamed over it, so a reader, or
// the file after a power cut, holds either the old record or the new one, never a part.
// Loading is `Config::load_` (config.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "libs/qel_common/src/error.h"

namespace qel_common::config {

// Writes the TOML text `toml` (or its failure to be made) to `Config::file_(suffix)`, creating
// the folder when missing; false on a failure, which is logged: the file keeps its previous
// content. A file whose last load failed is kept beside itself (".bad-" and a time) before it
// is first replaced, so a damaged record is never lost (mode 0600, the three newest copies).
// Temporary files that stores of processes no longer running left behind are removed first.
bool write_record_toml(const Result<std::string>& toml, std::string_view suffix);

// Writes `record` (Config, Config2, LocalConfig, or any record with a `to_toml()` giving
// `Result<std::string>`, as the hardware-codec record's file) as `write_record_toml` does.
// Takes no lock: callers that store a process-wide record hold its write lock.
template <typename Record>
bool write_record_file(const Record& record, std::string_view suffix) {
  return write_record_toml(record.to_toml(), suffix);
}

// What tells one version of a file from another: every write of a record file renames a new
// file into place, which gives it another inode and change time.
struct FileStamp {
  uint64_t device;
  uint64_t inode;
  uint64_t size;
  int64_t modified_ns;
  int64_t changed_ns;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of the file at `path`; nothing when it cannot be read (a missing file included).
std::optional<FileStamp> file_stamp(const std::string& path);

}  // namespace qel_common::config
