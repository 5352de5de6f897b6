/*
 * Reading gives an error without touching its arguments, and writing gives null whatever the
 * value.
 */
#include "src/ipc/portable_service.h"

namespace libtessavar::ipc {

qel_common::Result<void> read_value(qel_common::json::Reader&, DataPortableService&) {
  return qel_common::Error("not readable yet");
}
void write_value(qel_common::json::Writer& w, const DataPortableService&) { w.null(); }

}  // namespace libtessavar::ipc
