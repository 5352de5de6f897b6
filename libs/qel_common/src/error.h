// The general failure value of the system: a formatted message text and, where the failure
// comes from the operating system, its error code. Every fallible function returns
// `Result<T>`; callers log the failure where it ends.
#pragma once

#include <fmt/format.h>

#include <boost/system/result.hpp>
#include <string>
#include <system_error>
#include <utility>

#include "libs/hostos/os_error.h"

namespace qel_common {

class Error {
 public:
  // Empty; `Result<T>::error()` needs it (it gives an empty error for a success).
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, std::error_code os_error)
      : message_(std::move(message)), os_error_(os_error) {}

  // An OS failure whose text is the system's own description, e.g. "No such file or directory".
  static Error from_os(std::error_code code) { return Error(code.message(), code); }
  static Error from_errno(int err) { return from_os(hostos::os_error(err)); }

  template <typename... Args>
  static Error format(fmt::format_string<Args...> text, Args&&... args) {
    return Error(fmt::format(text, std::forward<Args>(args)...));
  }

  const std::string& message() const { return message_; }
  // Empty (value 0) unless the failure came from the operating system.
  std::error_code os_error() const { return os_error_; }
  bool is_os_error() const { return static_cast<bool>(os_error_); }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  std::error_code os_error_;
};

template <typename T>
using Result = boost::system::result<T, Error>;

// Lets `Result<T>::value()` on an error abort with the message rather than leave an
// unchecked failure: the project does not use exceptions for control flow.
[[noreturn]] void throw_exception_from_error(const Error& error,
                                             const boost::source_location& location);

}  // namespace qel_common

template <>
struct fmt::formatter<qel_common::Error> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const qel_common::Error& error, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(error.message(), ctx);
  }
};
