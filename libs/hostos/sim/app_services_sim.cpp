/*
 * Stands in for the application framework and the launcher: quits are counted and launches
 * recorded under a mutex, and each writes a line to the system log. Tests switch failures on:
 * raise_on_calls makes the GUI calls throw, and fail_launch makes launches report false. The log
 * is written after the mutex is released, so logging code does not run under it.
 */
#include "libs/hostos/sim/app_services_sim.h"

#include "libs/hostos/system_log.h"

namespace hostos {

std::unique_ptr<GuiApplication> GuiApplication::create() {
  return std::make_unique<sim::SimGuiApplication>();
}

std::unique_ptr<AppLauncher> AppLauncher::create() {
  return std::make_unique<sim::SimAppLauncher>();
}

namespace sim {

std::optional<double> SimGuiApplication::double_click_interval() {
  std::lock_guard lock(mu_);
  if (raise_) throw PlatformException("double-click interval unavailable");
  return double_click_interval_;
}

void SimGuiApplication::quit() {
  {
    std::lock_guard lock(mu_);
    // Thrown before the count goes up, so a refused quit is neither counted nor logged.
    if (raise_) throw PlatformException("terminate refused");
    ++quit_requests_;
  }
  system_log().write("GUI quit requested (simulated; nothing to quit)");
}

void SimGuiApplication::set_double_click_interval(std::optional<double> seconds) {
  std::lock_guard lock(mu_);
  double_click_interval_ = seconds;
}

void SimGuiApplication::raise_on_calls(bool raise) {
  std::lock_guard lock(mu_);
  raise_ = raise;
}

size_t SimGuiApplication::quit_requests() const {
  std::lock_guard lock(mu_);
  return quit_requests_;
}

bool SimAppLauncher::launch(const std::string& program, const std::vector<std::string>& args) {
  bool started;
  {
    std::lock_guard lock(mu_);
    // Recorded whatever the outcome, so a failed launch is in requests() as well.
    requests_.push_back({program, args});
    started = !fail_;
  }
  std::string line = "launch request (simulated; nothing started): " + program;
  for (const std::string& arg : args) line += " " + arg;
  system_log().write(line);
  return started;
}

std::vector<LaunchRequest> SimAppLauncher::requests() const {
  std::lock_guard lock(mu_);
  // Gives a copy, which the caller can read while other threads launch.
  return requests_;
}

void SimAppLauncher::fail_launch(bool fail) {
  std::lock_guard lock(mu_);
  fail_ = fail;
}

}  // namespace sim
}  // namespace hostos
