// The simulated application framework and launcher: they record what was asked and run
// nothing. Each request also writes one line to the system log, so a request made in the
// service binary leaves a trace. Any thread may call any method.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "libs/hostos/app_launcher.h"
#include "libs/hostos/gui_application.h"

namespace hostos::sim {

struct LaunchRequest {
  std::string program;
  std::vector<std::string> args;
  bool operator==(const LaunchRequest&) const = default;
};

class SimGuiApplication : public GuiApplication {
 public:
  std::optional<double> double_click_interval() override;
  void quit() override;

  // None stands for a framework without its event class.
  void set_double_click_interval(std::optional<double> seconds);
  void raise_on_calls(bool raise);
  size_t quit_requests() const;

 private:
  mutable std::mutex mu_;
  std::optional<double> double_click_interval_ = 0.5;  // guarded by mu_
  bool raise_ = false;                                 // guarded by mu_
  size_t quit_requests_ = 0;                           // guarded by mu_
};

class SimAppLauncher : public AppLauncher {
 public:
  bool launch(const std::string& program, const std::vector<std::string>& args) override;

  std::vector<LaunchRequest> requests() const;
  void fail_launch(bool fail);

 private:
  mutable std::mutex mu_;
  std::vector<LaunchRequest> requests_;  // guarded by mu_
  bool fail_ = false;                    // guarded by mu_
};

}  // namespace hostos::sim
