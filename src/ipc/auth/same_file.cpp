#include "src/ipc/auth/same_file.h"

#include <string_view>
#include <vector>

#include "libs/hostos/file_identity.h"

namespace libtessavar::ipc::ipc_auth {
namespace {

// The path's components: "/" for a leading root, then every name between separators. A "."
// counts only in front of a relative path, where it says the path is relative to here.
std::vector<std::string_view> components(const std::string& path) {
  std::vector<std::string_view> out;
  std::string_view rest(path);
  if (rest.starts_with('/')) out.push_back("/");
  while (!rest.empty()) {
    size_t end = rest.find('/');
    std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (part.empty()) continue;
    if (part == "." && !out.empty()) continue;
    out.push_back(part);
  }
  return out;
}

}  // namespace

bool paths_refer_to_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (components(a.native()) == components(b.native())) return true;
  auto first = hostos::file_identities().of(a);
  if (!first) return false;
  auto second = hostos::file_identities().of(b);
  return second && *first == *second;
}

}  // namespace libtessavar::ipc::ipc_auth
