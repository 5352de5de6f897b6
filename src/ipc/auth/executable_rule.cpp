/*
 * Decides whether the process at the other end of an IPC channel runs the same program as this
 * one. The peer's pid is turned into a canonical executable path, this process's own path is
 * resolved or taken from a kept copy, and the two are compared as files. On the service channel
 * alone, two differently named programs in one directory may also match. Any step that fails
 * refuses the peer with an error.
 */
#include "src/ipc/auth/executable_rule.h"

#include <optional>
#include <string>

#include "libs/hostos/os_error.h"
#include "libs/hostos/process.h"
#include "libs/hostos/process_table.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/process_wide.h"
#include "libs/qel_common/src/utf8.h"
#include "src/common/app_name.h"
#include "src/ipc/auth/same_file.h"
#include "src/ipc/value_text.h"

namespace libtessavar::ipc::ipc_auth {
namespace {

namespace fs = std::filesystem;
using qel_common::Error;

// Empty until `keep_current_exe_canonical_path` succeeds; from then on
// `current_exe_canonical_path` returns this copy.
constinit qel_common::ProcessWide<std::optional<fs::path>> KEPT_CURRENT_EXE;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Folds A to Z only ('A' is 65, 'a' is 97), whatever the locale; bytes of non-ASCII characters
  // must match exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether the path's last component is the application's name or "service", in any ASCII case.
bool has_service_file_name(const fs::path& path, std::string_view app_name) {
  if (!path.has_filename()) return false;
  std::string name = qel_common::utf8::to_lossy(path.filename().native());
  return equals_ignoring_ascii_case(name, app_name) || equals_ignoring_ascii_case(name, "service");
}

// The sibling exception of "_service": the product's own programs installed side by side.
bool is_service_sibling(const fs::path& peer, const fs::path& current) {
  if (!peer.has_parent_path() || !current.has_parent_path()) return false;
  // The directories are compared as files, not as text. Both programs must then carry an accepted
  // name, so a peer called "service" does not pass beside a current program with some other name.
  if (!paths_refer_to_same_file(peer.parent_path(), current.parent_path())) return false;
  std::string app_name = common::get_app_name();
  return has_service_file_name(peer, app_name) && has_service_file_name(current, app_name);
}

}  // namespace

qel_common::Result<fs::path> peer_exe_canonical_path_by_pid(uint32_t pid) {
  auto raw = hostos::process_table().executable_path(pid);
  // An empty path counts as a failed query.
  if (!raw || raw->empty())
    return Error::format("Failed to query peer process path from pid {}", pid);
  std::string path = qel_common::utf8::to_lossy(*raw);
  std::error_code ec;
  // Resolves symbolic links and needs the file to exist, so a path that is gone ends in the error
  // below.
  fs::path canonical = fs::canonical(path, ec);
  if (ec) {
    return Error(fmt::format("Failed to canonicalize peer executable path '{}': {}", path,
                             hostos::os_error_text(ec)),
                 ec);
  }
  return qel_common::Result<fs::path>(boost::system::in_place_value, std::move(canonical));
}

qel_common::Result<fs::path> current_exe_canonical_path() {
  // A kept path is returned without touching the file system, so it still works after the file has
  // been moved or replaced.
  if (auto kept = KEPT_CURRENT_EXE.get()) {
    return qel_common::Result<fs::path>(boost::system::in_place_value, *std::move(kept));
  }
  auto path = hostos::process().executable_path();
  if (!path) {
    return Error(fmt::format("Failed to resolve current executable path: {}",
                             hostos::os_error_text(path.error())),
                 path.error());
  }
  std::error_code ec;
  fs::path canonical = fs::canonical(*path, ec);
  if (ec) {
    return Error(fmt::format("Failed to canonicalize current executable path '{}': {}",
                             path->native(), hostos::os_error_text(ec)),
                 ec);
  }
  return qel_common::Result<fs::path>(boost::system::in_place_value, std::move(canonical));
}

void keep_current_exe_canonical_path() {
  auto path = current_exe_canonical_path();
  // A failure keeps nothing and is not reported; later calls resolve the path again.
  if (path) KEPT_CURRENT_EXE.set(*path);
}

namespace testing {
void forget_current_exe_canonical_path() { KEPT_CURRENT_EXE.set(std::nullopt); }
}  // namespace testing

qel_common::Result<void> ensure_peer_executable_matches_current_by_pid_opt(
    std::string_view postfix, std::optional<uint32_t> peer_pid) {
  // An unknown pid is a refusal, since there is nothing to compare.
  if (!peer_pid) return Error::format("Failed to resolve peer pid on ipc channel '{}'", postfix);
  auto peer = peer_exe_canonical_path_by_pid(*peer_pid);
  if (!peer) return peer.error();
  auto current = current_exe_canonical_path();
  if (!current) return current.error();
  // The ordinary case on every channel; the sibling exception is tried only when this fails.
  if (paths_refer_to_same_file(*peer, *current)) return {};
  if (postfix == qel_common::config::SERVICE_IPC_POSTFIX && is_service_sibling(*peer, *current)) {
    return {};
  }
  return Error::format(
      "Peer executable path mismatch on ipc channel '{}': peer_pid={}, peer_exe='{}', "
      "current_exe='{}'",
      postfix, *peer_pid, peer->native(), current->native());
}

}  // namespace libtessavar::ipc::ipc_auth
