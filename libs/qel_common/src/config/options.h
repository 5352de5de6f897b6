// The lookup through the option layers (what the deployment forces, what the user stored,
// what the deployment gives as default) and the rule that decides whether a value may be
// kept in the stored layer. `Config` and `LocalConfig` build their option calls on these,
// each over its own pair of settings maps (settings_maps.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "libs/qel_common/src/config/option_map.h"
#include "libs/qel_common/src/config/settings_maps.h"

namespace qel_common::config {

// The entry of `key` in `map`, or null; valid while the map's lock is held.
const std::string* find_option(const SettingsMap& map, std::string_view key);
// The value of `key` in `map`, or "" when absent.
std::string option_or_empty(const SettingsMap& map, std::string_view key);

// The forced value when `forced` has the key (an empty value too), else the stored one, else
// the default; nothing when no layer has it. Takes the forced map's read lock, then the
// fallback map's; the caller holds the lock that guards `stored`.
std::optional<std::string> get_or(const ProcessWide<SettingsMap>& forced, const OptionMap& stored,
                                  const ProcessWide<SettingsMap>& fallback, std::string_view key);

// Whether the switch `key` of DEPLOYMENT_OPTIONS is on: exactly "Y" ("y", "YES", an empty or
// absent value are off).
bool is_deployment_switch_on(std::string_view key);

// False for a key the deployment forces or a value equal to its default: neither is kept in
// the stored layer. Holds one map lock at a time.
bool is_option_can_save(const ProcessWide<SettingsMap>& forced, std::string_view key,
                        const ProcessWide<SettingsMap>& fallback, std::string_view value);

}  // namespace qel_common::config
