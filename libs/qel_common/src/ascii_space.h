// ASCII white space (space, tab, line feed, vertical tab, form feed, carriage return) for
// texts read from files and the environment: the customisation file, the log level
// variable, the pid file. One definition, so every reader trims the same set.
#pragma once

#include <string_view>

namespace qel_common {

bool is_ascii_space(char c);
bool has_ascii_space(std::string_view text);
// `text` without ASCII white space at either end.
std::string_view trim_ascii_space(std::string_view text);

}  // namespace qel_common
