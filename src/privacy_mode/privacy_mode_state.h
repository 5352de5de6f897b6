// How privacy mode ended, `PrivacyModeState`, carried inside the `Data` kind of the same
// name: a tagged enum of the family in tagged.h.
//
// Placeholder: the variants are not built yet. Reading refuses every value, so the messages
// that carry one read as no message; writing gives null.
#pragma once

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace libtessavar::privacy_mode {

struct PrivacyModeState {
  friend bool operator==(const PrivacyModeState&, const PrivacyModeState&) = default;
};
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r,
                                                  PrivacyModeState& out);
void write_value(qel_common::json::Writer& w, const PrivacyModeState& value);

}  // namespace libtessavar::privacy_mode
