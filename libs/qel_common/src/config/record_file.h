// Writing a configuration record to its file: the whole text goes to a temporary file beside
// the record file (mode 0600, synced to disk) that is then renamed over it, so a reader, or
// the file after a power cut, holds either the old record or the new one, never a part.
// Loading is `Config::load_` (config.h).
#pragma once

#include <string_view>

namespace qel_common::config {

// Writes `record` (Config, Config2 or LocalConfig) to `Config::file_(suffix)`, creating the
// folder when missing. A failure is logged and otherwise forgotten: the file keeps its previous
// content. A file whose last load failed is kept beside itself (".bad-" and a time) before it
// is first replaced, so a damaged record is never lost (mode 0600, the three newest copies).
// Temporary files that stores of processes no longer running left behind are removed first.
// Takes no lock: callers that store a process-wide record hold its write lock.
template <typename Record>
void write_record_file(const Record& record, std::string_view suffix);

}  // namespace qel_common::config
