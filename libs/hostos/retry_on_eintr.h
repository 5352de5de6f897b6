// Makes a system call again when a signal interrupted it before it did anything (EINTR), so
// that callers only ever see the call's real outcome.
#pragma once

#include <cerrno>

namespace hostos {

// `call` makes the system call and returns its result, -1 with errno set on failure.
template <typename Call>
auto retry_on_eintr(Call&& call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace hostos
