// Writing a configuration record to its file: the whole text goes to a temporary file beside
// the record file (mode 0600, synced to disk) that is then renamed over it, so a reader, or
// the file after a power cut, holds either the old record or the new one, never a part.
// Loading is `Config::load_` (config.h).
#pragma once

#include <string>
#include <string_view>

#include "libs/qel_common/src/error.h"

namespace qel_common::config {

// Writes the TOML text `toml` (or its failure to be made) to `Config::file_(suffix)`, creating
// the folder when missing. A failure is logged and otherwise forgotten: the file keeps its
// previous content. A file whose last load failed is kept beside itself (".bad-" and a time)
// before it is first replaced, so a damaged record is never lost (mode 0600, the three newest
// copies). Temporary files that stores of processes no longer running left behind are removed
// first.
void write_record_toml(const Result<std::string>& toml, std::string_view suffix);

// Writes `record` (Config, Config2, LocalConfig, or any record with a `to_toml()` giving
// `Result<std::string>`, as the hardware-codec record's file) as `write_record_toml` does.
// Takes no lock: callers that store a process-wide record hold its write lock.
template <typename Record>
void write_record_file(const Record& record, std::string_view suffix) {
  write_record_toml(record.to_toml(), suffix);
}

}  // namespace qel_common::config
