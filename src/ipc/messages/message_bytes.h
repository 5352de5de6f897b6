// A byte buffer carried in messages (file blocks, trusted-device ids): written as an array of
// numbers like bytes, but read from such an array or from a JSON string, whose UTF-8 bytes
// (after its escapes are resolved) become the buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace libtessavar::ipc {

struct MessageBytes {
  std::vector<uint8_t> bytes;

  friend bool operator==(const MessageBytes&, const MessageBytes&) = default;
};

[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, MessageBytes& out);
void write_value(qel_common::json::Writer& w, const MessageBytes& value);

}  // namespace libtessavar::ipc
