#include "libs/qel_common/src/error.h"

#include <cstdio>
#include <cstdlib>

namespace qel_common {

Error::Error(std::string message) : message_(std::move(message)) {}
Error::Error(std::string message, std::error_code os_error)
    : message_(std::move(message)), os_error_(os_error) {}
Error::Error(const Error& other) = default;
Error::Error(Error&& other) noexcept = default;
Error& Error::operator=(const Error& other) = default;
Error& Error::operator=(Error&& other) noexcept = default;

void throw_exception_from_error(const Error& error, const boost::source_location& location) {
  std::fprintf(stderr, "%s:%u: value() of a failed Result: %s\n", location.file_name(),
               static_cast<unsigned>(location.line()), error.message().c_str());
  std::abort();
}

}  // namespace qel_common
