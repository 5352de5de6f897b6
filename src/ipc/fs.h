// The file-system messages `FS` carried by the `Data` kind of the same name: a tagged enum of
// the family in tagged.h.
//
// Placeholder: the variants are not built yet. Reading refuses every value, so `FS` messages
// read as no message; writing gives null.
#pragma once

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace libtessavar::ipc {

struct FS {
  friend bool operator==(const FS&, const FS&) = default;
};

[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, FS& out);
void write_value(qel_common::json::Writer& w, const FS& value);

}  // namespace libtessavar::ipc
