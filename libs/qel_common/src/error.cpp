/*
 * Ends the process when value() is called on a failed Result, first printing the place and the
 * error's message to stderr.
 */
#include "libs/qel_common/src/error.h"

#include <cstdio>
#include <cstdlib>

namespace qel_common {

void throw_exception_from_error(const Error& error, const boost::source_location& location) {
  std::fprintf(stderr, "%s:%u: value() of a failed Result: %s\n", location.file_name(),
               static_cast<unsigned>(location.line()), error.message().c_str());
  std::abort();
}

}  // namespace qel_common
