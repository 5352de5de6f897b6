#include "libs/qel_common/src/log/start_file_logger.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "libs/hostos/command_line.h"
#include "libs/qel_common/src/log/file_logger.h"
#include "libs/qel_common/src/utf8.h"

namespace qel_common::log {
namespace {

// The stem of the name the program was started under ("/x/service.bin" gives "service"); the
// logger's own name when the process has none. Taken as bytes, as the file system does.
std::string log_base_name(std::string_view fallback) {
  auto args = hostos::command_line().arguments();
  std::string stem = args.empty() ? "" : std::filesystem::path(args[0]).stem().string();
  return stem.empty() ? std::string(fallback) : stem;
}

constinit std::atomic<bool> STARTED{false};

}  // namespace

namespace testing {
void forget_started_file_logger() { STARTED = false; }
}  // namespace testing

LevelFilter level_filter_from(const char* value) {
  if (value != nullptr && utf8::is_valid(value)) {
    if (auto filter = LevelFilter::parse(value)) return *std::move(filter);
  }
  return LevelFilter::built_in_default();
}

std::shared_ptr<Logger> start_file_logger(const std::filesystem::path& logs,
                                          std::string_view name) {
  if (STARTED.exchange(true)) return nullptr;

  // Without a home folder the path would be relative to wherever the process happens to run.
  if (logs.empty()) return nullptr;
  std::filesystem::path folder = logs / name;
  // A folder that cannot be made now is tried again at every record; until then records go
  // to standard error, so a full or read-only home folder never silences the service.
  std::error_code error;
  std::filesystem::create_directories(folder, error);  // mode 0777 less the umask

  auto logger = std::make_shared<FileLogger>(level_filter_from(std::getenv(LOG_FILTER_ENV)),
                                             RotatingFileSettings{folder, log_base_name(name)});
  if (!install(logger)) return nullptr;
  return logger;
}

}  // namespace qel_common::log
