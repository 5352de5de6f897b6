// The option keys a customisation file's "default-settings" and "override-settings" may set,
// by kind, and the lookup maps that classify a member key. Used by the customisation loader.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace libtessavar::common {

extern const std::array<std::string_view, 29> DISPLAY_SETTING_KEYS;
extern const std::array<std::string_view, 39> LOCAL_SETTING_KEYS;
extern const std::array<std::string_view, 57> SERVER_SETTING_KEYS;
extern const std::array<std::string_view, 35> DEPLOYMENT_SETTING_KEYS;

// Per key table: the key with every "_" replaced by "-" maps to the key as the table writes it.
struct LookupMaps {
  std::map<std::string, std::string> display;
  std::map<std::string, std::string> local;
  std::map<std::string, std::string> server;
  std::map<std::string, std::string> deployment;
};

LookupMaps build_lookup_maps();

}  // namespace libtessavar::common
