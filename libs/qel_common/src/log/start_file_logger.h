// The service's logging set-up: installs a FileLogger writing to <logs folder>/<name>, with
// the level filter of the LOG_FILTER_ENV environment variable. Runs once per process; records
// logged before it reach nothing. The caller names the logs folder (the configuration's
// Config::log_path()), so the log never reads the configuration, which logs through it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "libs/qel_common/src/log/level_filter.h"
#include "libs/qel_common/src/log/log.h"

namespace qel_common::log {

// The environment variable that holds the level filter (see README.md).
inline constexpr const char* LOG_FILTER_ENV = "TESSAVAR_LOG";

// The level filter the variable's value gives: its own when it is set, valid UTF-8 and
// without any error, else the built-in default. Errors are not reported.
LevelFilter level_filter_from(const char* value);

// Creates the log folder `logs`/`name` (with its parents) and installs the file logger. Only
// the first call of the process does anything. Gives the installed logger (its handle:
// dropping it leaves logging on), or null when this call did not install one: a later call,
// an empty `logs` (no home folder), or a logger installed already. Writing is always
// synchronous.
std::shared_ptr<Logger> start_file_logger(const std::filesystem::path& logs, std::string_view name);

namespace testing {
// Lets the next call be the process's first again (the installed logger stays).
void forget_started_file_logger();
}  // namespace testing

}  // namespace qel_common::log
