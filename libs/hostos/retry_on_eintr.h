// Repeats a system call that a signal interrupted, for the calls of the host-OS layer that
// report failure as -1 with errno set.
#pragma once

#include <cerrno>
#include <utility>

namespace hostos {

// Calls `call()` until it gives something other than -1 with errno EINTR, and gives that.
template <typename Call>
auto retry_on_eintr(Call&& call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

}  // namespace hostos
