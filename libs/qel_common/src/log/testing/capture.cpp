/*
 * Keeps copies of log records in memory for tests to query. The constructor puts a Sink in place
 * as the logger; log() then appends under the sink's mutex, and the queries work on a copy taken
 * under the same mutex, so they may run while other threads log.
 */
#include "libs/qel_common/src/log/testing/capture.h"

#include <algorithm>

namespace qel_common::log::testing {

class CaptureLog::Sink : public Logger {
 public:
  explicit Sink(Level max_level) : max_level_(max_level) {}
  // Only the level decides; the target is ignored, so all modules are captured alike.
  bool enabled(std::string_view, Level level) const override { return level <= max_level_; }
  Level max_level() const override { return max_level_; }
  void log(const Record& record) override {
    std::lock_guard lock(mu);
    records.push_back(CapturedRecord{std::string(record.target), record.level,
                                     std::string(record.file), record.line,
                                     std::string(record.message)});
  }

  mutable std::mutex mu;
  std::vector<CapturedRecord> records;  // guarded by mu

 private:
  Level max_level_;
};

CaptureLog::CaptureLog(Level max_level) : sink_(std::make_shared<Sink>(max_level)) {
  replace_logger(sink_);
}

// Passes null, not the logger that was in place before the capture, so that one does not come
// back.
CaptureLog::~CaptureLog() { replace_logger(nullptr); }

std::vector<CapturedRecord> CaptureLog::records() const {
  std::lock_guard lock(sink_->mu);
  return sink_->records;
}

std::vector<std::string> CaptureLog::messages() const {
  std::vector<std::string> out;
  for (const auto& record : records()) out.push_back(record.message);
  return out;
}

size_t CaptureLog::count(const std::string& message) const {
  auto all = messages();
  return static_cast<size_t>(std::count(all.begin(), all.end(), message));
}

bool CaptureLog::contains(const std::string& part) const {
  auto all = messages();
  return std::any_of(all.begin(), all.end(),
                     [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

void CaptureLog::clear() {
  std::lock_guard lock(sink_->mu);
  sink_->records.clear();
}

}  // namespace qel_common::log::testing
