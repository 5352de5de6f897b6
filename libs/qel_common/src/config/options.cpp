#include "libs/qel_common/src/config/options.h"

#include <utility>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/local_config.h"

namespace qel_common::config {
namespace {

// The value in force for `key` in the options of the process-wide `record`.
template <typename Record>
std::string layered_option(const ProcessWide<Record>& record,
                           const ProcessWide<SettingsMap>& forced,
                           const ProcessWide<SettingsMap>& fallback, std::string_view key) {
  return record.read([&](const Record& held) {
    return get_or(forced, held.options, fallback, key).value_or(std::string());
  });
}

// Runs `change` on the options of the process-wide `record` under its write lock and stores
// the record when `change` reports that it changed them.
template <typename Record, typename Change>
void change_stored_options(ProcessWide<Record>& record, Change&& change) {
  record.write([&](Record& held) {
    if (change(held.options)) held.store();
  });
}

// One option set on a stored layer: a value that may not be saved, or an empty one, removes
// the key; any other value is put in. True when the layer changed.
bool set_stored_option(OptionMap& stored, std::string_view key, std::string_view value,
                       bool can_save) {
  if (!can_save || value.empty()) return stored.erase(key);
  return stored.set(key, value);
}

}  // namespace

const std::string* find_option(const SettingsMap& map, std::string_view key) {
  auto found = map.find(std::string(key));
  return found == map.end() ? nullptr : &found->second;
}

std::string option_or_empty(const SettingsMap& map, std::string_view key) {
  const std::string* value = find_option(map, key);
  return value == nullptr ? std::string() : *value;
}

std::optional<std::string> get_or(const ProcessWide<SettingsMap>& forced, const OptionMap& stored,
                                  const ProcessWide<SettingsMap>& fallback, std::string_view key) {
  return forced.read([&](const SettingsMap& forced_map) -> std::optional<std::string> {
    if (const std::string* value = find_option(forced_map, key)) return *value;
    if (auto value = stored.find(key)) return std::string(*value);
    return fallback.read([&](const SettingsMap& fallback_map) -> std::optional<std::string> {
      if (const std::string* value = find_option(fallback_map, key)) return *value;
      return std::nullopt;
    });
  });
}

bool is_deployment_switch_on(std::string_view key) {
  return DEPLOYMENT_OPTIONS.read(
      [&](const SettingsMap& switches) { return option_or_empty(switches, key) == "Y"; });
}

bool is_option_can_save(const ProcessWide<SettingsMap>& forced, std::string_view key,
                        const ProcessWide<SettingsMap>& fallback, std::string_view value) {
  bool is_forced =
      forced.read([&](const SettingsMap& map) { return find_option(map, key) != nullptr; });
  if (is_forced) return false;
  return fallback.read([&](const SettingsMap& map) {
    const std::string* default_value = find_option(map, key);
    return default_value == nullptr || *default_value != value;
  });
}

std::string Config::get_option(std::string_view key) {
  return layered_option(STORED_CONFIG2, FORCED_OPTIONS, FALLBACK_OPTIONS, key);
}

bool Config::is_insecure_tls_fallback_allowed() {
  return get_option("allow-insecure-tls-fallback") == "Y";
}

void Config::set_option(std::string key, std::string value) {
  bool can_save = is_option_can_save(FORCED_OPTIONS, key, FALLBACK_OPTIONS, value);
  change_stored_options(STORED_CONFIG2, [&](OptionMap& stored) {
    return set_stored_option(stored, key, value, can_save);
  });
}

std::map<std::string, std::string> Config::get_options() {
  SettingsMap merged = FALLBACK_OPTIONS.get();
  // One lock at a time; a later layer wins.
  STORED_CONFIG2.read([&](const Config2& held) {
    for (auto [key, value] : held.options) merged[std::string(key)] = value;
  });
  FORCED_OPTIONS.read([&](const SettingsMap& forced) {
    for (const auto& [key, value] : forced) merged[key] = value;
  });
  return merged;
}

void Config::set_options(std::map<std::string, std::string> options) {
  std::erase_if(options, [](const auto& entry) {
    return !is_option_can_save(FORCED_OPTIONS, entry.first, FALLBACK_OPTIONS, entry.second);
  });
  OptionMap wanted(options);
  change_stored_options(STORED_CONFIG2, [&](OptionMap& stored) {
    if (stored == wanted) return false;
    stored = std::move(wanted);
    return true;
  });
}

std::string LocalConfig::get_option(std::string_view key) {
  return layered_option(STORED_LOCAL_CONFIG, FORCED_LOCAL_OPTIONS, FALLBACK_LOCAL_OPTIONS, key);
}

void LocalConfig::set_option(std::string key, std::string value) {
  bool can_save = is_option_can_save(FORCED_LOCAL_OPTIONS, key, FALLBACK_LOCAL_OPTIONS, value);
  change_stored_options(STORED_LOCAL_CONFIG, [&](OptionMap& stored) {
    if (can_save && key == "lang" && value == "default") {
      // "default" means the language of the system, kept as the empty text; the file is
      // rewritten even when that was already stored.
      stored.set(key, "");
      return true;
    }
    return set_stored_option(stored, key, value, can_save);
  });
}

}  // namespace qel_common::config
