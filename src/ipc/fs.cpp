/*
 * Gives `FS` its JSON functions: reading fails with an error, writing emits null.
 */
#include "src/ipc/fs.h"

namespace libtessavar::ipc {

qel_common::Result<void> read_value(qel_common::json::Reader&, FS&) {
  return qel_common::Error("not readable yet");
}

void write_value(qel_common::json::Writer& w, const FS&) { w.null(); }

}  // namespace libtessavar::ipc
