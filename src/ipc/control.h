// The display-control message `DataControl` carried by the `Data` kind `Control`: a tagged
// enum of the family in tagged.h.
//
// Placeholder: the variants are not built yet. Reading refuses every value, so the messages
// that carry one read as no message; writing gives null.
#pragma once

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace libtessavar::ipc {

struct DataControl {
  friend bool operator==(const DataControl&, const DataControl&) = default;
};
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, DataControl& out);
void write_value(qel_common::json::Writer& w, const DataControl& value);

}  // namespace libtessavar::ipc
