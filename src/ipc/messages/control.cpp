/*
 * Connects `DataControl` to the shared tagged reader and writer. These reach the `Resolution`
 * overloads by argument-dependent lookup, so the overloads must stay in namespace `control` beside
 * their type.
 */
#include "src/ipc/messages/control.h"

#include "src/ipc/json/struct_kind.h"
#include "src/ipc/json/tagged.h"

namespace libtessavar::ipc {

namespace control {

qel_common::Result<void> read_value(qel_common::json::Reader& r, Resolution& out) {
  return read_struct_kind(r, out, "DataControl");
}

void write_value(qel_common::json::Writer& w, const Resolution& value) {
  write_struct_kind(w, value);
}

}  // namespace control

qel_common::Result<void> read_value(qel_common::json::Reader& r, DataControl& out) {
  return read_tagged(r, out, "DataControl");
}
void write_value(qel_common::json::Writer& w, const DataControl& value) { write_tagged(w, value); }

}  // namespace libtessavar::ipc
