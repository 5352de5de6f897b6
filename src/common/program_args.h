// Two process-wide flags taken from the first program argument (the one after the program
// name), each computed at its first read and fixed from then on. Only the dispatcher's close
// handling reads them.
#pragma once

#include <string>
#include <vector>

namespace libtessavar::common {

// True when the first argument is exactly "--server".
bool is_server();
// True when there is no first argument or it does not begin with "--".
bool is_main();

// The rules behind the flags, over argv (program name first). Arguments are compared as
// bytes, so one that is not UTF-8 is simply not "--server" and begins with whatever it holds.
bool is_server_args(const std::vector<std::string>& args);
bool is_main_args(const std::vector<std::string>& args);

}  // namespace libtessavar::common
