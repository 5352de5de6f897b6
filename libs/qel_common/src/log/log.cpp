/*
 * Holds the process's single logger and hands records to it. The logger's maximum level is copied
 * into an atomic, so enabled() can turn down most verbose records without taking the lock.
 * install() and replace_logger() both go through set_locked(), which updates the level and the
 * logger together.
 */
#include "libs/qel_common/src/log/log.h"

#include <mutex>

namespace qel_common::log {
namespace {

struct Installed {
  std::mutex mu;
  std::shared_ptr<Logger> logger;  // guarded by mu
  std::atomic<int> max_level{static_cast<int>(Level::Off)};
};

// Leaked on purpose: threads may still log while the process exits.
Installed& installed() {
  static auto* state = new Installed;
  return *state;
}

// Returns a shared copy, so the logger stays alive while a caller uses it even if it is replaced
// meanwhile, and its methods run without the lock held.
std::shared_ptr<Logger> current() {
  Installed& state = installed();
  std::lock_guard lock(state.mu);
  return state.logger;
}

// The caller holds state.mu.
void set_locked(Installed& state, std::shared_ptr<Logger> logger) {
  state.max_level.store(static_cast<int>(logger ? logger->max_level() : Level::Off));
  state.logger = std::move(logger);
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Off:
      return "OFF";
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  // Reached only when a cast has produced a value outside the enumerators.
  return "OFF";
}

bool install(std::shared_ptr<Logger> logger) {
  Installed& state = installed();
  // Checked and set under one lock: of two racing installs only one may succeed.
  std::lock_guard lock(state.mu);
  if (state.logger) return false;
  set_locked(state, std::move(logger));
  return true;
}

bool enabled(std::string_view target, Level level) {
  // A stale value does little harm: one too high is caught by the logger's own check below, one
  // too low drops a record that races with the installation.
  if (static_cast<int>(level) > installed().max_level.load(std::memory_order_relaxed)) {
    return false;
  }
  auto logger = current();
  return logger && logger->enabled(target, level);
}

void write(std::string_view target, Level level, std::string_view file, uint32_t line,
           std::string_view message) {
  // Checked again because write() can be called directly, and the logger may have changed since
  // enabled() was asked.
  auto logger = current();
  if (!logger || !logger->enabled(target, level)) return;
  logger->log(Record{target, level, file, line, message});
}

namespace testing {
void replace_logger(std::shared_ptr<Logger> logger) {
  Installed& state = installed();
  std::lock_guard lock(state.mu);
  set_locked(state, std::move(logger));
}
}  // namespace testing

}  // namespace qel_common::log
