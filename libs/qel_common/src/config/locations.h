// The two process-wide names every file and endpoint of the product is named from, and the
// folder of a local-channel socket. The paths of the configuration files and of the log
// folder are `Config::path`, `Config::file_` and `Config::log_path` (config.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "libs/qel_common/src/process_wide.h"

namespace qel_common::config {

// Replaced at start-up by the customisation step, before any location is computed.
inline constinit ProcessWide<std::string> APP_NAME{[] { return std::string("VintORAL"); }};
// Prefixes the configuration folder's name; nothing changes it.
inline constinit ProcessWide<std::string> ORGANIZATION_ID{
    [] { return std::string("com.pelvaro"); }};

// Postfixes of the sockets every user shares (the service's own, the input helpers').
inline constexpr std::string_view SERVICE_IPC_POSTFIX = "_service";
inline constexpr std::string_view UINPUT_IPC_PREFIX = "_uinput_";
// Protected channels are the service's own and the input helpers': "_service" exactly, or
// any postfix that begins with "_uinput_" (bytes, case-sensitive).
bool is_protected_postfix(std::string_view postfix);

// "/tmp/" + APP_NAME + "-service" for a protected postfix, else "/tmp/" + APP_NAME + "-" + uid.
std::string ipc_parent_dir_for_uid(uint32_t uid, std::string_view postfix);

// Appends `part` to `path`: a part beginning with "/" replaces the path; otherwise a "/" is
// put between them unless the path is empty or already ends with one.
std::string join_path(std::string path, std::string_view part);

// The folder holding `path`: "" for a bare name, "/" for a name in the root; nothing for an
// empty path or a root, which have none.
std::optional<std::string> parent_folder(const std::string& path);

}  // namespace qel_common::config
