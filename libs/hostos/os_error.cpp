/*
 * Joins an error code's message and number into one text.
 */
#include "libs/hostos/os_error.h"

namespace hostos {

std::string os_error_text(std::error_code code) {
  return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

}  // namespace hostos
