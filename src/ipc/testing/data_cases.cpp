/*
 * Runs tables of messages through to_json and read_data. A refused payload is recorded without
 * leaving the loop, so the remaining cases still run.
 */
#include "src/ipc/testing/data_cases.h"

#include <gtest/gtest.h>

#include "src/ipc/data_json.h"

namespace libtessavar::ipc {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Data.
void PrintTo(const Data& message, std::ostream* out) { *out << to_json(message); }

namespace testing {

void expect_written_and_read_back(std::span<const WrittenCase> cases) {
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_json(c.message), c.text);
    auto back = read_data(c.text);
    if (!back) {
      ADD_FAILURE() << "refused: " << back.error().message();
    } else {
      EXPECT_EQ(*back, c.message);
    }
  }
}

void expect_read(std::span<const ReadCase> cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.payload);
    auto message = read_data(c.payload);
    if (!c.message) {
      // The streamed text is evaluated on failure alone, when message does hold a value.
      EXPECT_FALSE(message) << "read as " << to_json(*message);
    } else if (!message) {
      ADD_FAILURE() << "refused: " << message.error().message();
    } else {
      EXPECT_EQ(*message, *c.message);
    }
  }
}

}  // namespace testing
}  // namespace libtessavar::ipc
