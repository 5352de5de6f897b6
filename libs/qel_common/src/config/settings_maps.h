// The eight process-wide settings maps the customisation fills once at start-up, before any
// reader runs; afterwards they never change, so their read locks never wait. Option reads go
// through the forced layer, the stored record, then the fallback layer.
#pragma once

#include <map>
#include <string>

#include "libs/qel_common/src/process_wide.h"

namespace qel_common::config {

using SettingsMap = std::map<std::string, std::string>;

inline constinit ProcessWide<SettingsMap> FORCED_OPTIONS;
inline constinit ProcessWide<SettingsMap> FALLBACK_OPTIONS;
inline constinit ProcessWide<SettingsMap> FORCED_LOCAL_OPTIONS;
inline constinit ProcessWide<SettingsMap> FALLBACK_LOCAL_OPTIONS;
// Display options are kept for the product's other processes; the service reads none.
inline constinit ProcessWide<SettingsMap> FORCED_DISPLAY_OPTIONS;
inline constinit ProcessWide<SettingsMap> FALLBACK_DISPLAY_OPTIONS;
// Switches fixed by the deployment ("Y" is on).
inline constinit ProcessWide<SettingsMap> DEPLOYMENT_OPTIONS;
// Every other text entry of the customisation, e.g. the preset "password" and "salt".
inline constinit ProcessWide<SettingsMap> PRESET_VALUES;

}  // namespace qel_common::config
