#include "libs/moskin/src/moskin.h"

#include <cstdio>
#include <cstdlib>

namespace moskin::moskin {

void throw_exception_from_error(const SimulateError& error, const boost::source_location&) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(error.message().size()), error.message().data());
  std::abort();
}

}  // namespace moskin::moskin
