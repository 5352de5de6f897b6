// Test checks for the message forms of the local channel: a `Data` value writes exactly the
// expected text and that text reads back as the same value; payloads read as a given message or
// as no message. Failures print messages as their JSON text.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "src/ipc/messages/data.h"

namespace libtessavar::ipc {

void PrintTo(const Data& message, std::ostream* out);

namespace testing {

// The position of the kind the payload reads as, or nothing when it gives no message.
std::optional<size_t> kind_of(std::string_view payload);

void expect_writes_and_reads_back(const Data& message, std::string_view json);

struct WrittenCase {
  Data message;
  std::string text;  // exactly what the writer gives
};
// `expect_writes_and_reads_back` for each row.
void expect_written_and_read_back(std::span<const WrittenCase> cases);

struct ReadCase {
  std::string payload;
  std::optional<Data> message;  // nothing: the payload gives no message
};
void expect_read(std::span<const ReadCase> cases);

}  // namespace testing
}  // namespace libtessavar::ipc
