// Asking the product's GUI application to quit, the last step before the process ends on a
// close request, so no window of the old instance outlives it.
#pragma once

namespace libtessavar::platform::macos {

// Sends the shared application object its terminate request. An error the framework raises is
// a broken invariant: the process ends.
void quit_gui();

}  // namespace libtessavar::platform::macos
