// Keeps the system log's lines in memory for the scope of a test:
//   hostos::testing::CapturedSystemLog log;  ...  EXPECT_EQ(log.count("..."), 1u);
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/hostos/system_log.h"
#include "libs/hostos/testing/override.h"

namespace hostos::testing {

class CapturedSystemLog {
 public:
  CapturedSystemLog() : override_(std::make_unique<Lines>()) {}

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink().mu_);
    return sink().lines_;
  }
  size_t count(const std::string& line) const {
    auto all = lines();
    return static_cast<size_t>(std::count(all.begin(), all.end(), line));
  }
  void clear() {
    std::lock_guard lock(sink().mu_);
    sink().lines_.clear();
  }

 private:
  class Lines : public SystemLog {
   public:
    void write(std::string_view line) override {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    }
    std::mutex mu_;
    std::vector<std::string> lines_;  // guarded by mu_
  };

  Lines& sink() const { return static_cast<Lines&>(override_.get()); }

  mutable Override<SystemLog> override_;
};

}  // namespace hostos::testing
