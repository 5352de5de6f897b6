/*
 * Binds the keyboard request, keyboard response and mouse enums to the shared tagged reader and
 * writer. Each has its own overload pair, so the outer message picks the right one by type.
 */
#include "src/ipc/messages/keyboard.h"

#include "libs/tavolin/src/key_json.h"
#include "src/ipc/json/tagged.h"

namespace libtessavar::ipc {

qel_common::Result<void> read_value(qel_common::json::Reader& r, DataKeyboard& out) {
  return read_tagged(r, out, "DataKeyboard");
}
void write_value(qel_common::json::Writer& w, const DataKeyboard& value) { write_tagged(w, value); }

// Separate from the request enum although both have a "GetKeyState" tag: here its content is a
// bool, there a key.
qel_common::Result<void> read_value(qel_common::json::Reader& r, DataKeyboardResponse& out) {
  return read_tagged(r, out, "DataKeyboardResponse");
}
void write_value(qel_common::json::Writer& w, const DataKeyboardResponse& value) {
  write_tagged(w, value);
}

qel_common::Result<void> read_value(qel_common::json::Reader& r, DataMouse& out) {
  return read_tagged(r, out, "DataMouse");
}
void write_value(qel_common::json::Writer& w, const DataMouse& value) { write_tagged(w, value); }

}  // namespace libtessavar::ipc
