/*
 * Reads a byte buffer from JSON, taking a string's characters as the bytes and leaving any other
 * type to read_bytes().
 */
#include "src/ipc/byte_buffer.h"

namespace libtessavar::ipc {

// `out` is assigned only after a successful read, so an error leaves its old content.
qel_common::Result<void> read_value(qel_common::json::Reader& r, ByteBuffer& out) {
  auto type = r.peek();
  if (!type) return type.error();
  if (*type == qel_common::json::Type::String) {
    auto text = r.read_string_view();
    if (!text) return text.error();
    out.bytes.assign(text->begin(), text->end());
    return {};
  }
  auto bytes = r.read_bytes();
  if (!bytes) return bytes.error();
  out.bytes = std::move(*bytes);
  return {};
}

void write_value(qel_common::json::Writer& w, const ByteBuffer& value) { w.bytes(value.bytes); }

}  // namespace libtessavar::ipc
