/*
 * Builds GoogleTest checks on to_json and read_data; the table helpers trace each row's text, so a
 * failure names its row.
 */
#include "src/ipc/messages/testing/message_json.h"

#include <gtest/gtest.h>

#include "src/ipc/messages/data_json.h"

namespace libtessavar::ipc {

// GoogleTest finds this by argument-dependent lookup, which is why it stands outside the testing
// namespace.
void PrintTo(const Data& message, std::ostream* out) { *out << to_json(message); }

namespace testing {

std::optional<size_t> kind_of(std::string_view payload) {
  auto message = read_data(payload);
  if (!message) return std::nullopt;
  return message->index();
}

void expect_writes_and_reads_back(const Data& message, std::string_view json) {
  EXPECT_EQ(to_json(message), json);
  auto back = read_data(json);
  // Leaves only this helper, so a caller's loop goes on to its next row.
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, message);
}

void expect_written_and_read_back(std::span<const WrittenCase> cases) {
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.text);
    expect_writes_and_reads_back(c.message, c.text);
  }
}

void expect_read(std::span<const ReadCase> cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.payload);
    auto message = read_data(c.payload);
    if (!c.message) {
      // The streamed text is evaluated only when the check fails, which is when message holds a
      // value to print.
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
