/*
 * Serves option reads from two places: get_option from one process-wide map filled on first use,
 * and the local functions straight from the local configuration on each call.
 */
#include "src/ui_interface/ui_interface.h"

#include <utility>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/local_config.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/process_wide.h"
#include "src/common/server_address.h"

namespace libtessavar::ui_interface {
namespace {

using qel_common::config::SettingsMap;

SettingsMap merged_options() { return qel_common::config::Config::get_options(); }

// Holds the function, not its result, so the options are merged at the first read and not at
// program start.
constinit qel_common::ProcessWide<SettingsMap> UI_OPTIONS_SNAPSHOT{merged_options};

}  // namespace

std::string get_option(std::string_view key) {
  // The value is copied inside the callback, so no reference into the shared map leaves read().
  return UI_OPTIONS_SNAPSHOT.read([&](const SettingsMap& options) {
    auto found = options.find(std::string(key));
    return found == options.end() ? std::string() : found->second;
  });
}

std::string get_local_option(std::string_view key) { return common::get_local_option(key); }

void set_local_option(std::string_view key, std::string value) {
  qel_common::config::LocalConfig::set_option(std::string(key), std::move(value));
}

}  // namespace libtessavar::ui_interface
