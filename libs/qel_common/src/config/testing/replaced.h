// `text` with its first `from` replaced by `to`, for tests that vary one line of a sample
// record file. A `from` that is not there fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace qel_common::config::testing {

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace qel_common::config::testing
