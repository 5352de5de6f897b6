#include "src/privacy_mode/privacy_mode_state.h"

namespace libtessavar::privacy_mode {

qel_common::Result<void> read_value(qel_common::json::Reader&, PrivacyModeState&) {
  return qel_common::Error("not readable yet");
}
void write_value(qel_common::json::Writer& w, const PrivacyModeState&) { w.null(); }

}  // namespace libtessavar::privacy_mode
