/*
 * Connects MessageBytes to the JSON layer: its one field is read and written directly, and a
 * failed read is passed on.
 */
#include "src/ipc/messages/message_bytes.h"

#include "libs/qel_common/src/json/values.h"

namespace libtessavar::ipc {

qel_common::Result<void> read_value(qel_common::json::Reader& r, MessageBytes& out) {
  return qel_common::json::read_byte_buffer(r, out.bytes);
}

void write_value(qel_common::json::Writer& w, const MessageBytes& value) { w.bytes(value.bytes); }

}  // namespace libtessavar::ipc
