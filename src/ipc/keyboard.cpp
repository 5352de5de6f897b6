/*
 * Refuses input and writes null for the three input-message types. The readers fail without
 * consuming anything or touching the output, so the enclosing message fails too, and the null
 * written here cannot be read back.
 */
#include "src/ipc/keyboard.h"

namespace libtessavar::ipc {

qel_common::Result<void> read_value(qel_common::json::Reader&, DataKeyboard&) {
  return qel_common::Error("not readable yet");
}
void write_value(qel_common::json::Writer& w, const DataKeyboard&) { w.null(); }

qel_common::Result<void> read_value(qel_common::json::Reader&, DataKeyboardResponse&) {
  return qel_common::Error("not readable yet");
}
void write_value(qel_common::json::Writer& w, const DataKeyboardResponse&) { w.null(); }

qel_common::Result<void> read_value(qel_common::json::Reader&, DataMouse&) {
  return qel_common::Error("not readable yet");
}
void write_value(qel_common::json::Writer& w, const DataMouse&) { w.null(); }

}  // namespace libtessavar::ipc
