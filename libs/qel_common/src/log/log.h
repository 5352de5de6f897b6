// The logging facade every module logs through: a record carries the module path as its
// target ("qel_common::config"), a level, the source position and a {fmt}-formatted message.
// Until a logger is installed the maximum level is off and records go nowhere; the file
// writer (service start-up) and the capturing sink (tests) are loggers.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qel_common::log {

// Ordered by verbosity: a record passes a threshold when its level is <= the threshold.
enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for Off).
std::string_view level_name(Level level);

struct Record {
  std::string_view target;
  Level level;
  // Relative to the repository root; empty when the record has no source position.
  std::string_view file;
  uint32_t line;  // 0 when unknown
  std::string_view message;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(std::string_view target, Level level) const = 0;
  virtual void log(const Record& record) = 0;
  // The most verbose level any target can pass; records above it are not even formatted.
  virtual Level max_level() const = 0;
};

// Installs the process's logger. Fails (returns false) when one is installed already.
// The logger lives until the process ends: threads may log during exit.
bool install(std::shared_ptr<Logger> logger);

// True when a record of this target and level would reach the installed logger.
bool enabled(std::string_view target, Level level);

void write(std::string_view target, Level level, std::string_view file, uint32_t line,
           std::string_view message);

template <typename... Args>
void log(std::string_view target, Level level, std::string_view file, uint32_t line,
         fmt::format_string<Args...> text, Args&&... args) {
  if (!enabled(target, level)) return;
  write(target, level, file, line, fmt::format(text, std::forward<Args>(args)...));
}

namespace testing {
// Replaces the installed logger (or none) for the rest of the test process.
void replace_logger(std::shared_ptr<Logger> logger);
}  // namespace testing

}  // namespace qel_common::log

#define QEL_LOG(target, level, ...) \
  ::qel_common::log::log((target), (level), __FILE__, __LINE__, __VA_ARGS__)
#define QEL_ERROR(target, ...) QEL_LOG(target, ::qel_common::log::Level::Error, __VA_ARGS__)
#define QEL_WARN(target, ...) QEL_LOG(target, ::qel_common::log::Level::Warn, __VA_ARGS__)
#define QEL_INFO(target, ...) QEL_LOG(target, ::qel_common::log::Level::Info, __VA_ARGS__)
#define QEL_DEBUG(target, ...) QEL_LOG(target, ::qel_common::log::Level::Debug, __VA_ARGS__)
#define QEL_TRACE(target, ...) QEL_LOG(target, ::qel_common::log::Level::Trace, __VA_ARGS__)
