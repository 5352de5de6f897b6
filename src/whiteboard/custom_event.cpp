#include "src/whiteboard/custom_event.h"

namespace libtessavar::whiteboard {

qel_common::Result<void> read_value(qel_common::json::Reader&, CustomEvent&) {
  return qel_common::Error("not readable yet");
}
void write_value(qel_common::json::Writer& w, const CustomEvent&) { w.null(); }

}  // namespace libtessavar::whiteboard
