// A logger for tests that keeps every record in memory, so a test can check exact log texts.
// Install it with `CaptureLog capture;` at the top of a test; it is removed when it goes out
// of scope.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/qel_common/src/log/log.h"

namespace qel_common::log::testing {

struct CapturedRecord {
  std::string target;
  Level level;
  std::string file;
  uint32_t line;
  std::string message;
};

class CaptureLog {
 public:
  explicit CaptureLog(Level max_level = Level::Trace);
  ~CaptureLog();
  CaptureLog(const CaptureLog&) = delete;
  CaptureLog& operator=(const CaptureLog&) = delete;

  std::vector<CapturedRecord> records() const;
  std::vector<std::string> messages() const;
  // How many records carry exactly this message.
  size_t count(const std::string& message) const;
  // True when some record's message contains `part`.
  bool contains(const std::string& part) const;
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace qel_common::log::testing
