/*
 * Holds the known setting names in four tables, one for each kind of option, and turns them into
 * maps used to recognise the names in a customisation file. A map's key is the name with dashes in
 * place of underscores, and its value is the name exactly as the table spells it. This lets one
 * dash form find settings that are stored in either style. The tables are fixed data, and the maps
 * are built from them on request.
 */
#include "src/common/custom_client_keys.h"

#include <algorithm>

namespace libtessavar::common {

// std::to_array: a list of the wrong length does not compile.
const std::array<std::string_view, 29> DISPLAY_SETTING_KEYS = std::to_array<std::string_view>({
    "view_only",
    "show_monitors_toolbar",
    "collapse_toolbar",
    "show_remote_cursor",
    "follow_remote_cursor",
    "follow_remote_window",
    "zoom-cursor",
    "show_quality_monitor",
    "disable_audio",
    "enable-file-copy-paste",
    "disable_clipboard",
    "lock_after_session_end",
    "privacy_mode",
    "touch-mode",
    "i444",
    "reverse_mouse_wheel",
    "swap-left-right-mouse",
    "displays_as_individual_windows",
    "use_all_my_displays_for_the_remote_session",
    "view_style",
    "terminal-persistent",
    "scroll_style",
    "edge-scroll-edge-thickness",
    "image_quality",
    "custom_image_quality",
    "custom-fps",
    "codec-preference",
    "sync-init-clipboard",
    "trackpad-speed",
});

// These names contain no underscore, so each one maps to itself; capitals, as in
// "hideAbTagsPanel", stay as they are. "touch-mode" is also a display setting, which works because
// each table gets a map of its own. A new key needs the count in the type raised with it.
const std::array<std::string_view, 39> LOCAL_SETTING_KEYS = std::to_array<std::string_view>({
    "theme",
    "lang",
    "enable-confirm-closing-tabs",
    "enable-open-new-connections-in-tabs",
    "use-texture-render",
    "allow-d3d-render",
    "sync-ab-with-recent-sessions",
    "sync-ab-tags",
    "filter-ab-by-intersection",
    "remote-menubar-drag-left",
    "remote-menubar-drag-right",
    "hideAbTagsPanel",
    "remoteMenubarState",
    "peer-sorting",
    "peer-tab-index",
    "peer-tab-order",
    "peer-tab-visible",
    "peer-card-ui-type",
    "current-ab-name",
    "disable-floating-window",
    "floating-window-size",
    "floating-window-untouchable",
    "floating-window-transparency",
    "floating-window-svg",
    "keep-screen-on",
    "keep-awake-during-outgoing-sessions",
    "disable-group-panel",
    "disable-discovery-panel",
    "pre-elevate-service",
    "allow-remote-cm-modification",
    "allow-auto-record-outgoing",
    "video-save-directory",
    "enable-udp-punch",
    "enable-ipv6-punch",
    "touch-mode",
    "show-virtual-mouse",
    "show-virtual-joystick",
    // A local setting of the product's user interface; the service gives it no meaning.
    "show-virtual-keyboard",
    "allow-ask-for-note",
});

// The order of the names has no effect on lookups, since the map sorts them. Each name is already
// in dash form and maps to itself.
const std::array<std::string_view, 57> SERVER_SETTING_KEYS = std::to_array<std::string_view>({
    "access-mode",
    "enable-keyboard",
    "enable-clipboard",
    "enable-file-transfer",
    "enable-camera",
    "enable-terminal",
    "enable-remote-printer",
    "enable-audio",
    "enable-tunnel",
    "enable-remote-restart",
    "enable-record-session",
    "enable-block-input",
    "enable-privacy-mode",
    "allow-scope-violation-close",
    "allow-scope-violation-alarm",
    "allow-remote-config-modification",
    "allow-numeric-one-time-password",
    "enable-lan-discovery",
    "direct-server",
    "direct-access-port",
    "whitelist",
    "allow-auto-disconnect",
    "auto-disconnect-timeout",
    "allow-only-conn-window-open",
    "allow-auto-record-incoming",
    "enable-abr",
    "allow-remove-wallpaper",
    "allow-always-software-render",
    "allow-linux-headless",
    "enable-hwcodec",
    "approve-mode",
    "verification-method",
    "temporary-password-length",
    "proxy-url",
    "proxy-username",
    "proxy-password",
    "custom-rendezvous-server",
    "api-server",
    "key",
    "allow-websocket",
    "preset-address-book-name",
    "preset-address-book-tag",
    "preset-address-book-alias",
    "preset-address-book-password",
    "preset-address-book-note",
    "preset-device-username",
    "preset-device-name",
    "preset-note",
    "enable-directx-capture",
    "enable-android-software-encoding-half-scale",
    "enable-trusted-devices",
    "relay-server",
    "ice-servers",
    "disable-udp",
    "allow-insecure-tls-fallback",
    "keep-awake-during-incoming-sessions",
    "allow-auto-update",
});

// These names too are in dash form throughout. They go into the fourth map, the one for deployment
// switches.
const std::array<std::string_view, 35> DEPLOYMENT_SETTING_KEYS = std::to_array<std::string_view>({
    "display-name",
    "avatar",
    "preset-device-group-name",
    "preset-user-name",
    "preset-strategy-name",
    "remove-preset-password-warning",
    "hide-security-settings",
    "hide-2fa-settings",
    "hide-network-settings",
    "hide-server-settings",
    "hide-proxy-settings",
    "hide-remote-printer-settings",
    "hide-websocket-settings",
    "hide-stop-service",
    "hide-username-on-card",
    "hide-help-cards",
    "default-connect-password",
    "hide-tray",
    "one-way-clipboard-redirection",
    "allow-logon-screen-password",
    "allow-deep-link-password",
    "allow-deep-link-server-settings",
    "one-way-file-transfer",
    "allow-https-21114",
    "allow-hostname-as-id",
    "register-device",
    "hide-powered-by-me",
    "main-window-always-on-top",
    "file-transfer-max-files",
    "disable-change-permanent-password",
    "disable-change-id",
    "disable-unlock-pin",
    "use-raw-tcp-for-api",
    "enable-perm-change-in-accept-window",
    "allow-command-line-settings-when-settings-disabled",
});

namespace {

// Gives the map from dash form to stored spelling for a table of any length. "view_only" is
// entered as "view-only" with the value "view_only", and "custom-fps" is entered under its own
// name. A caller has to look up with dashes, as "view_only" itself is not a key of the map.
template <size_t N>
std::map<std::string, std::string> lookup_map(const std::array<std::string_view, N>& keys) {
  std::map<std::string, std::string> map;
  for (std::string_view key : keys) {
    std::string lookup(key);
    // Only the copy used as the map's key is changed; the value below is made from the untouched
    // name.
    std::replace(lookup.begin(), lookup.end(), '_', '-');
    // If two names of one table differed only in dash and underscore, the first would stay, as
    // emplace does not replace an entry.
    map.emplace(std::move(lookup), std::string(key));
  }
  return map;
}

}  // namespace

// The maps are filled by position: display, local, server, deployment. All four calls return the
// same type, so swapping two would still compile and send settings to the wrong options. Each call
// builds the maps anew with their own copies of the strings; reading a customisation file does so
// once, after the message has parsed.
LookupMaps build_lookup_maps() {
  return LookupMaps{lookup_map(DISPLAY_SETTING_KEYS), lookup_map(LOCAL_SETTING_KEYS),
                    lookup_map(SERVER_SETTING_KEYS), lookup_map(DEPLOYMENT_SETTING_KEYS)};
}

}  // namespace libtessavar::common
