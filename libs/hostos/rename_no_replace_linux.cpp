/*
 * Lets the kernel check the target name and rename in one step, so no other process can take the
 * name in between.
 */
#include <fcntl.h>
#include <stdio.h>

#include "libs/hostos/os_error.h"
#include "libs/hostos/rename_no_replace.h"

namespace hostos {

std::error_code rename_no_replace(int folder, const char* from, const char* to) {
  if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return {};
  return last_os_error();
}

}  // namespace hostos
