// A time span as the NAT-type test logs it: in the largest unit of s, ms, µs and ns that it
// reaches, with the exact fraction and no trailing zeros ("1.25s", "850ms", "0ns").
#pragma once

#include <chrono>
#include <string>

namespace libtessavar::common {

std::string elapsed_text(std::chrono::nanoseconds elapsed);

}  // namespace libtessavar::common
