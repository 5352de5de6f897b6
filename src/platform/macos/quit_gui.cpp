/*
 * Passes the quit request to the GUI application and aborts the process if the platform raises an
 * exception.
 */
#include "src/platform/macos/quit_gui.h"

#include <cstdlib>

#include "libs/hostos/gui_application.h"

namespace libtessavar::platform::macos {

void quit_gui() {
  try {
    hostos::gui_application().quit();
  } catch (const hostos::PlatformException&) {
    std::abort();
  }
}

}  // namespace libtessavar::platform::macos
