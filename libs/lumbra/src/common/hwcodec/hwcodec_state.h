// The process-wide state behind `HwCodecConfig::set`, `get_set_value` and `already_set`: the
// last accepted record and whether one was ever accepted, each behind its own lock and taken
// within one step. Exposed for tests, which put them back as they found them.
#pragma once

#include <optional>

#include "libs/lumbra/src/common/hwcodec/hwcodec_config.h"
#include "libs/qel_common/src/process_wide.h"

namespace lumbra::common::hwcodec {

// The last accepted record; empty at start.
extern qel_common::ProcessWide<std::optional<HwCodecConfig>> HWCODEC_CONFIG_CACHE;
// True from the first accepted record on; from then on the check process is not started.
extern qel_common::ProcessWide<bool> HWCODEC_CONFIG_RECEIVED;

// The text of the record's file: one key "config" whose value is the record's pretty JSON.
[[nodiscard]] qel_common::Result<std::string> hwcodec_file_toml(const HwCodecConfig& record);

}  // namespace lumbra::common::hwcodec
