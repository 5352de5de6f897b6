/*
 * Gives `ByteBuffer` its JSON form by delegation: reading fills `bytes` in place, writing passes
 * them to the writer.
 */
#include "src/ipc/messages/byte_buffer.h"

#include "libs/qel_common/src/json/values.h"

namespace libtessavar::ipc {

qel_common::Result<void> read_value(qel_common::json::Reader& r, ByteBuffer& out) {
  return qel_common::json::read_byte_buffer(r, out.bytes);
}

void write_value(qel_common::json::Writer& w, const ByteBuffer& value) { w.bytes(value.bytes); }

}  // namespace libtessavar::ipc
