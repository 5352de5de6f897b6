// What the user-interface side of the product reads of the options. Its view is a snapshot of
// the merged options taken at the first read and never refreshed, so later changes (through
// the dispatcher, for instance) are not seen here. Read by the privacy-mode state.
#pragma once

#include <string>
#include <string_view>

namespace libtessavar::ui_interface {

// The option's value in the snapshot; "" when absent.
std::string get_option(std::string_view key);

}  // namespace libtessavar::ui_interface
