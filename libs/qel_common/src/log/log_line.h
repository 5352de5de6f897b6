// The text of one log record as the log files carry it:
//   "[2024-05-01 13:04:05.123456 +05:30] WARN [src/ipc/server.cpp:42] message\n"
// Used by the file logger for every record it writes.
#pragma once

#include <string>

#include "libs/qel_common/src/log/local_time.h"
#include "libs/qel_common/src/log/log.h"

namespace qel_common::log {

// The whole line, ending with "\n". A record without a source position prints "<unnamed>:0"
// (its line is 0 already).
std::string format_log_line(const Record& record, const LocalTime& time);

}  // namespace qel_common::log
