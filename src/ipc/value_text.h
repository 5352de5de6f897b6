// How values appear in the IPC server's log lines and error texts: an optional number in its
// debug form ("Some(5)", "None"), an operating-system error in its debug form (code, kind and
// message; its plain text is hostos::os_error_text), and the complaint about a NUL byte in a
// path that the system cannot take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "libs/qel_common/src/error.h"

namespace libtessavar::ipc {

std::string debug_form(std::optional<uint32_t> value);

// `Os { code: 2, kind: NotFound, message: "No such file or directory" }`; an error that does
// not come from the operating system reads `Custom { kind: Other, error: "<its message>" }`.
std::string os_error_debug(std::error_code code);
// The debug form of a failure value: `os_error_debug` of its OS error when it has one, else
// `Custom { kind: Other, error: "<its message>" }`.
std::string error_debug(const qel_common::Error& error);

// "nul byte found in provided data at position: N" for the first NUL byte of `text`.
std::optional<std::string> nul_byte_problem(std::string_view text);

}  // namespace libtessavar::ipc
