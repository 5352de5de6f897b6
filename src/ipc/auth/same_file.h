// Whether two paths name the same file: the same path written another way, or the same file
// reached through a link or a second hard link. The executable check of the IPC server's
// protected channels compares the peer's executable and folder with the service's own.
#pragma once

#include <filesystem>

namespace libtessavar::ipc::ipc_auth {

// True when the paths are equal component by component (repeated and trailing separators and
// inner "." components do not count), or else when both exist and have the same device and
// inode numbers (links followed). False otherwise, a failed metadata read included.
bool paths_refer_to_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace libtessavar::ipc::ipc_auth
