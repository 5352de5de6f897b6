#include "src/ipc/control.h"

namespace libtessavar::ipc {

qel_common::Result<void> read_value(qel_common::json::Reader&, DataControl&) {
  return qel_common::Error("not readable yet");
}
void write_value(qel_common::json::Writer& w, const DataControl&) { w.null(); }

}  // namespace libtessavar::ipc
