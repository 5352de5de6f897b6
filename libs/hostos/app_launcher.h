// Starting another program detached from this one (the product relaunching its application
// bundle). On Linux nothing is started: a program of the same name is another program there,
// so the simulation (sim/app_services_sim.h) only records the request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "libs/hostos/service_slot.h"

namespace hostos {

class AppLauncher {
 public:
  virtual ~AppLauncher() = default;
  static std::unique_ptr<AppLauncher> create();

  // Starts `program` with `args`, keeping this process's standard handles, without waiting for
  // it. False when it cannot be started.
  virtual bool launch(const std::string& program, const std::vector<std::string>& args) = 0;
};

inline AppLauncher& app_launcher() { return ServiceSlot<AppLauncher>::get(); }

}  // namespace hostos
