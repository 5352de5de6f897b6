// The keyboard and mouse messages carried by the `Data` kinds `Keyboard`, `KeyboardResponse`
// and `Mouse`: tagged enums of the family in tagged.h.
//
// Placeholder: the variants are not built yet. Reading refuses every value, so the messages
// that carry one read as no message; writing gives null.
#pragma once

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace libtessavar::ipc {

struct DataKeyboard {
  friend bool operator==(const DataKeyboard&, const DataKeyboard&) = default;
};
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, DataKeyboard& out);
void write_value(qel_common::json::Writer& w, const DataKeyboard& value);

struct DataKeyboardResponse {
  friend bool operator==(const DataKeyboardResponse&, const DataKeyboardResponse&) = default;
};
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r,
                                                  DataKeyboardResponse& out);
void write_value(qel_common::json::Writer& w, const DataKeyboardResponse& value);

struct DataMouse {
  friend bool operator==(const DataMouse&, const DataMouse&) = default;
};
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, DataMouse& out);
void write_value(qel_common::json::Writer& w, const DataMouse& value);

}  // namespace libtessavar::ipc
