/*
 * Renders optional numbers, system errors and failure values as text for logs and error messages,
 * without keeping state. A failure value that carries a system error goes through the same
 * formatter as a bare error code; there the error's category decides between the system form and
 * the custom one, and only the system form looks up a kind name.
 */
#include "src/ipc/value_text.h"

#include <fmt/format.h>

#include <cerrno>

namespace libtessavar::ipc {
namespace {

// The kind names of the error debug form, one per family of errno values.
std::string_view kind_name(int err) {
  switch (err) {
    case E2BIG:
      return "ArgumentListTooLong";
    case EADDRINUSE:
      return "AddrInUse";
    case EADDRNOTAVAIL:
      return "AddrNotAvailable";
    case EBUSY:
      return "ResourceBusy";
    case ECONNABORTED:
      return "ConnectionAborted";
    case ECONNREFUSED:
      return "ConnectionRefused";
    case ECONNRESET:
      return "ConnectionReset";
    case EDEADLK:
      return "Deadlock";
    case EDQUOT:
      return "FilesystemQuotaExceeded";
    case EEXIST:
      return "AlreadyExists";
    case EFBIG:
      return "FileTooLarge";
    case EHOSTUNREACH:
      return "HostUnreachable";
    case EINTR:
      return "Interrupted";
    case EINVAL:
      return "InvalidInput";
    case EISDIR:
      return "IsADirectory";
    case ELOOP:
      return "FilesystemLoop";
    case ENOENT:
      return "NotFound";
    case ENOMEM:
      return "OutOfMemory";
    case ENOSPC:
      return "StorageFull";
    case ENOSYS:
      return "Unsupported";
    case EMLINK:
      return "TooManyLinks";
    case ENAMETOOLONG:
      return "InvalidFilename";
    case ENETDOWN:
      return "NetworkDown";
    case ENETUNREACH:
      return "NetworkUnreachable";
    case ENOTCONN:
      return "NotConnected";
    case ENOTDIR:
      return "NotADirectory";
    case ENOTEMPTY:
      return "DirectoryNotEmpty";
    case EPIPE:
      return "BrokenPipe";
    case EROFS:
      return "ReadOnlyFilesystem";
    case ESPIPE:
      return "NotSeekable";
    case ESTALE:
      return "StaleNetworkFileHandle";
    case ETIMEDOUT:
      return "TimedOut";
    case ETXTBSY:
      return "ExecutableFileBusy";
    case EXDEV:
      return "CrossesDevices";
    case EINPROGRESS:
      return "InProgress";
    // These two share a name, so the printed code is what tells them apart: 13 for EACCES, 1 for
    // EPERM.
    case EACCES:
    case EPERM:
      return "PermissionDenied";
    // EWOULDBLOCK has the same value on Linux and macOS; a case of its own would be a duplicate
    // label and not compile.
    case EAGAIN:
      return "WouldBlock";
    // Errors without a name of their own end here, such as EMFILE, code 24.
    default:
      return "Uncategorized";
  }
}

// An errno value may arrive under either standard category. The number alone cannot decide: Asio's
// end-of-file is 2, the same as ENOENT, but has a category of its own.
bool from_os(std::error_code code) {
  return code.category() == std::system_category() || code.category() == std::generic_category();
}

}  // namespace

// Presence is tested, not the number, so a stored zero reads "Some(0)".
std::string debug_form(std::optional<uint32_t> value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

std::string os_error_debug(std::error_code code) {
  // Doubled braces are fmt's escape for a literal brace.
  if (!from_os(code)) return fmt::format("Custom {{ kind: Other, error: \"{}\" }}", code.message());
  return fmt::format("Os {{ code: {}, kind: {}, message: \"{}\" }}", code.value(),
                     kind_name(code.value()), code.message());
}

std::string error_debug(const qel_common::Error& error) {
  if (error.is_os_error()) return os_error_debug(error.os_error());
  return fmt::format("Custom {{ kind: Other, error: \"{}\" }}", error.message());
}

// Nothing is returned for text without a NUL, empty text included. Positions count bytes from
// zero, so a NUL in front is reported at 0.
std::optional<std::string> nul_byte_problem(std::string_view text) {
  size_t at = text.find('\0');
  if (at == std::string_view::npos) return std::nullopt;
  return fmt::format("nul byte found in provided data at position: {}", at);
}

}  // namespace libtessavar::ipc
