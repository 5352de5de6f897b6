// The logger that the service installs: keeps the records its level filter lets through and
// writes each one, synchronously and unbuffered, to its rotating log files, or to standard error
// while they cannot be written.
// The time of a record and its UTC offset come from hostos::clock(), read per record.
#pragma once

#include <mutex>
#include <string_view>

#include "libs/qel_common/src/log/level_filter.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/log/rotating_file.h"

namespace qel_common::log {

// Any thread may log; writes to the files are serialised.
class FileLogger : public Logger {
 public:
  FileLogger(LevelFilter filter, RotatingFileSettings files);

  bool enabled(std::string_view target, Level level) const override;
  void log(const Record& record) override;
  Level max_level() const override;

 private:
  const LevelFilter filter_;
  std::mutex mu_;
  RotatingFile files_;  // guarded by mu_
};

}  // namespace qel_common::log
