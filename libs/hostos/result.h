// The failure value of the host-OS layer: the operating system's error code.
#pragma once

#include <boost/system/result.hpp>
#include <system_error>

namespace hostos {

template <typename T>
using Result = boost::system::result<T, std::error_code>;

}  // namespace hostos
