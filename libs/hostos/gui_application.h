// The desktop application framework's few services the product uses: the user's double-click
// interval and asking the application's GUI to quit. On Linux there is no such framework: the
// simulation (sim/app_services_sim.h) reports 0.5 s and records quit requests.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>

#include "libs/hostos/service_slot.h"

namespace hostos {

// The framework raised an error where the caller asked for a value.
struct PlatformException : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class GuiApplication {
 public:
  virtual ~GuiApplication() = default;
  static std::unique_ptr<GuiApplication> create();

  // In seconds; none when the framework's event class is missing. May throw
  // PlatformException.
  virtual std::optional<double> double_click_interval() = 0;
  // Asks the shared application object to terminate. May throw PlatformException.
  virtual void quit() = 0;
};

inline GuiApplication& gui_application() { return ServiceSlot<GuiApplication>::get(); }

}  // namespace hostos
