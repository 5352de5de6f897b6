#include <optional>
#include <utility>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/options.h"

namespace qel_common::config {
namespace {

constexpr std::string_view PROXY_URL = "proxy-url";
constexpr std::string_view PROXY_USERNAME = "proxy-username";
constexpr std::string_view PROXY_PASSWORD = "proxy-password";

// Each key present with exactly that text: a missing key never equals "", so a proxy the
// fallback gives without a user name is still stored when the user sets one with "".
bool equals_all_keys_of(const SettingsMap& settings, const Socks5Server& socks) {
  auto has = [&](std::string_view key, const std::string& text) {
    const std::string* value = find_option(settings, key);
    return value != nullptr && *value == text;
  };
  return has(PROXY_URL, socks.proxy) && has(PROXY_USERNAME, socks.username) &&
         has(PROXY_PASSWORD, socks.password);
}

}  // namespace

std::optional<Socks5Server> Config::get_socks_from_custom_client_advanced_settings(
    const std::map<std::string, std::string>& settings) {
  const std::string* url = find_option(settings, PROXY_URL);
  if (url == nullptr) return std::nullopt;
  return Socks5Server{*url, option_or_empty(settings, PROXY_USERNAME),
                      option_or_empty(settings, PROXY_PASSWORD)};
}

std::optional<Socks5Server> Config::get_socks() {
  // The three locks nest in this order, the reverse of an option read's first two; that is
  // safe because the maps are written only at start-up, before any reader runs.
  return FORCED_OPTIONS.read([](const SettingsMap& forced_map) {
    auto forced = get_socks_from_custom_client_advanced_settings(forced_map);
    return STORED_CONFIG2.read([&](const Config2& held) {
      auto fallback = FALLBACK_OPTIONS.read([](const SettingsMap& fallback_map) {
        return get_socks_from_custom_client_advanced_settings(fallback_map);
      });
      if (forced) return forced;
      if (held.socks) return held.socks;
      return fallback;
    });
  });
}

void Config::set_socks(std::optional<Socks5Server> socks) {
  bool forced = FORCED_OPTIONS.read(
      [](const SettingsMap& map) { return find_option(map, PROXY_URL) != nullptr; });
  if (forced) return;
  STORED_CONFIG2.write([&](Config2& held) {
    if (held.socks == socks) return;
    if (!held.socks) {
      bool is_fallback = FALLBACK_OPTIONS.read(
          [&](const SettingsMap& fallback) { return equals_all_keys_of(fallback, *socks); });
      if (is_fallback) return;
    }
    held.socks = std::move(socks);
    held.store();
  });
}

}  // namespace qel_common::config
