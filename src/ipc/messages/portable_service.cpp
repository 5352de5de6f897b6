/*
 * Reads and writes DataPortableService through the shared tagged-enum helpers, so each kind's TAG
 * and value decide its JSON form.
 */
#include "src/ipc/messages/portable_service.h"

#include "src/ipc/json/tagged.h"

namespace libtessavar::ipc {

qel_common::Result<void> read_value(qel_common::json::Reader& r, DataPortableService& out) {
  return read_tagged(r, out, "DataPortableService");
}
void write_value(qel_common::json::Writer& w, const DataPortableService& value) {
  write_tagged(w, value);
}

}  // namespace libtessavar::ipc
