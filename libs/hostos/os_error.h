// The operating system's errors as values and as the text every log line and error message
// gives them, "No such file or directory (os error 2)": one place turns a failed call's errno
// into an error code, and one turns a code into that text.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace hostos {

inline std::error_code os_error(int err) { return std::error_code(err, std::generic_category()); }
// The error of the call that just failed on this thread.
inline std::error_code last_os_error() { return os_error(errno); }

std::string os_error_text(std::error_code code);

}  // namespace hostos
