// Table checks for tests of `Data` and the families it carries: exact written bytes with a read
// back, and payloads that read as a given message or as no message. Failures print messages as
// their JSON text.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "src/ipc/data.h"

namespace libtessavar::ipc {

void PrintTo(const Data& message, std::ostream* out);

namespace testing {

struct WrittenCase {
  Data message;
  std::string text;  // exactly what the writer gives
};
// Each message writes exactly its text, and the text reads back as the same message.
void expect_written_and_read_back(std::span<const WrittenCase> cases);

struct ReadCase {
  std::string payload;
  std::optional<Data> message;  // nothing: the payload gives no message
};
void expect_read(std::span<const ReadCase> cases);

}  // namespace testing
}  // namespace libtessavar::ipc
