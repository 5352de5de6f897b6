/*
 * Works out where the configuration files, the log folder and the local sockets live. A
 * configuration path is built in layers: path joins the home folder, the platform's folder and a
 * bundle name, file_ adds the application name with its suffix, and with_extension ends it in
 * ".toml". Without a home folder the configuration and log paths come out empty, while socket
 * paths lie under /tmp and do not depend on it.
 */
#include "libs/qel_common/src/config/locations.h"

#include <algorithm>

#include "libs/hostos/user.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/utf8.h"

namespace qel_common::config {
namespace {

std::optional<std::string> home_folder() {
  auto home = hostos::user().home_dir();
  if (!home || home->empty()) return std::nullopt;
  return home->native();
}

std::string spaces_to_dashes(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '-');
  return text;
}

// The search resumes after the inserted text, so a replacement is not scanned again. `from` must
// not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

bool is_protected_postfix(std::string_view postfix) {
  return postfix == SERVICE_IPC_POSTFIX || postfix.starts_with(UINPUT_IPC_PREFIX);
}

std::string join_path(std::string path, std::string_view part) {
  if (part.starts_with('/')) return std::string(part);
  if (!path.empty() && !path.ends_with('/')) path += '/';
  path += part;
  return path;
}

std::optional<std::string> parent_folder(const std::string& path) {
  // A path made only of slashes is a root, however many there are.
  if (path.empty() || path.find_first_not_of('/') == std::string::npos) return std::nullopt;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return std::string("/");
  // A trailing slash counts as the last one, so "/a/b/" gives "/a/b".
  return path.substr(0, slash);
}

std::string ipc_parent_dir_for_uid(uint32_t uid, std::string_view postfix) {
  std::string app = APP_NAME.get();
  if (is_protected_postfix(postfix)) return "/tmp/" + app + "-service";
  return "/tmp/" + app + "-" + std::to_string(uid);
}

std::filesystem::path Config::path(std::string_view name) {
  // Copied before APP_NAME is read, so the two names are not held at once.
  std::string organization = ORGANIZATION_ID.get();
  return APP_NAME.read([&](const std::string& app) -> std::filesystem::path {
    std::string bundle;
    // An empty part adds no dot: without an organization the bundle is just "VintORAL". Dashes go
    // into the folder name only, so "My App" gives a folder ending in "My-App" and a file "My
    // App.toml".
    for (const std::string& part : {spaces_to_dashes(organization), spaces_to_dashes(app)}) {
      if (part.empty()) continue;
      if (!bundle.empty()) bundle += '.';
      bundle += part;
    }
    auto home = home_folder();
    if (!home) return {};
    std::string folder = join_path(join_path(*home, "Library/Application Support"), bundle);
    // The folder of the product's preferences, wherever the platform's convention names it.
    if (utf8::is_valid(folder)) replace_all(folder, "Application Support", "Preferences");
    return join_path(std::move(folder), name);
  });
}

std::filesystem::path Config::with_extension(const std::filesystem::path& path) {
  const std::string& text = path.native();
  // Trailing separators end no component: the name of "a/b/" is "b" (an empty application
  // name gives the folder's own path with a slash, which must become "<folder>.toml").
  size_t name_end = text.find_last_not_of('/');
  // The root and ".." have no name to extend.
  if (name_end == std::string::npos) return path;
  std::string_view named(text.data(), name_end + 1);
  std::string_view name = named.substr(named.rfind('/') + 1);  // npos + 1 is 0
  if (name == "..") return path;
  // The whole name is kept, dots included, so "a.b" never loses its ".b".
  return std::string(named) + ".toml";
}

std::filesystem::path Config::file_(std::string_view suffix) {
  std::string name = APP_NAME.get();
  name += suffix;
  // Without a home, path returns an empty path and with_extension leaves it so, which keeps a bare
  // ".toml" from appearing.
  return with_extension(path(name));
}

std::filesystem::path Config::log_path() {
  auto home = home_folder();
  if (!home) return {};
  return join_path(*home, "Library/Logs/" + APP_NAME.get());
}

std::string Config::ipc_path(std::string_view postfix) {
  std::string name = "ipc";
  name += postfix;
  // `name` begins with "ipc", not "/", so join_path keeps the folder.
  return join_path(ipc_parent_dir_for_uid(hostos::user().effective_uid(), postfix), name);
}

}  // namespace qel_common::config
