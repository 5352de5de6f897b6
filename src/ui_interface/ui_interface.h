// What the user-interface side of the product reads of the options. Its view of the options is
// a snapshot of the merged options taken at the first read and never refreshed, so later
// changes (through the dispatcher, for instance) are not seen here; the local options are read
// and written live. Read by the privacy-mode state and the dispatcher.
#pragma once

#include <string>
#include <string_view>

namespace libtessavar::ui_interface {

// The option's value in the snapshot; "" when absent.
std::string get_option(std::string_view key);

// The local option's value now, with the hole-punching defaults of common::get_local_option.
std::string get_local_option(std::string_view key);
// Saves the local option (the empty value removes it) and writes the local record on change.
void set_local_option(std::string_view key, std::string value);

}  // namespace libtessavar::ui_interface
