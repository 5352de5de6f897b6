// How privacy mode ended, `PrivacyModeState`: the optional state the privacy-mode switch-off
// takes, and part of the `Data` kind of the same name. On the channel it is a tagged enum of the
// family in src/ipc/json/tagged.h whose kinds are all units ({"t":"OffByPeer"}).
#pragma once

#include <cstdint>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace libtessavar::privacy_mode {

enum class PrivacyModeState : uint8_t { OffSucceeded, OffByPeer, OffUnknown };

// An object whose "t" names the state, with "c" absent or null, or the array [name, null].
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r,
                                                  PrivacyModeState& out);
void write_value(qel_common::json::Writer& w, PrivacyModeState state);

}  // namespace libtessavar::privacy_mode
