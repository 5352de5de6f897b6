// The errors of the socket folder, pid file and entry removal steps: a message that ends with
// the OS error's text and keeps that error as its kind, so callers can still tell a missing
// file from a refused one.
#pragma once

#include <fmt/format.h>

#include <string>
#include <system_error>
#include <utility>

#include "libs/hostos/os_error.h"
#include "libs/qel_common/src/error.h"
#include "src/ipc/value_text.h"

namespace libtessavar::ipc::ipc_fs {

// `text` formatted with `args` and then the text of `code` for its last "{}".
template <typename... Args>
qel_common::Error os_failure(std::error_code code, fmt::format_string<Args..., std::string> text,
                             Args&&... args) {
  return qel_common::Error(
      fmt::format(text, std::forward<Args>(args)..., hostos::os_error_text(code)), code);
}

}  // namespace libtessavar::ipc::ipc_fs
