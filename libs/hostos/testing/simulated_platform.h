// A fresh simulated machine for the scope of a test: main queue, displays, events and taps,
// keyboard layouts, application services, a captured system log, and virtual time that drives
// both the monotonic and the absolute clock. Tests run on the main thread and pump:
//   hostos::testing::SimulatedPlatform platform;
//   platform.displays().add_display({1, "UUID-1"});
//   platform.advance(std::chrono::milliseconds(200));  // runs what falls due, in order
#pragma once

#include <chrono>
#include <memory>

#include "libs/hostos/absolute_clock.h"
#include "libs/hostos/sim/app_services_sim.h"
#include "libs/hostos/sim/displays_sim.h"
#include "libs/hostos/sim/events_sim.h"
#include "libs/hostos/sim/keyboard_layouts_sim.h"
#include "libs/hostos/sim/main_queue_sim.h"
#include "libs/hostos/testing/captured_system_log.h"
#include "libs/hostos/testing/fake_monotonic_clock.h"
#include "libs/hostos/testing/override.h"

namespace hostos::testing {

class SimulatedPlatform {
 public:
  // Absolute time starts at `absolute_start` seconds and moves with the monotonic clock.
  explicit SimulatedPlatform(double absolute_start = 700000000.0)
      : absolute_(std::make_unique<VirtualAbsoluteClock>(monotonic_, absolute_start)) {}

  sim::SimMainQueue& main_queue() { return static_cast<sim::SimMainQueue&>(main_queue_.get()); }
  sim::SimDisplays& displays() { return static_cast<sim::SimDisplays&>(displays_.get()); }
  sim::SimEvents& events() { return static_cast<sim::SimEvents&>(events_.get()); }
  sim::SimKeyboardLayouts& layouts() {
    return static_cast<sim::SimKeyboardLayouts&>(layouts_.get());
  }
  sim::SimGuiApplication& gui() { return static_cast<sim::SimGuiApplication&>(gui_.get()); }
  sim::SimAppLauncher& launcher() { return static_cast<sim::SimAppLauncher&>(launcher_.get()); }
  CapturedSystemLog& system_log() { return system_log_; }
  FakeMonotonicClock& monotonic() { return monotonic_; }

  // Runs what is ready now, and what that queues; returns how many items ran.
  size_t pump() { return main_queue().run_ready(); }

  // Moves virtual time forward by `by`, stopping at each timer's due time to run it (and what
  // is ready then), so work runs at the time it was asked for, in order.
  size_t advance(std::chrono::steady_clock::duration by) {
    auto until = monotonic_.now() + by;
    size_t ran = pump();
    while (auto due = main_queue().next_timer_due()) {
      if (*due > until) break;
      if (*due > monotonic_.now()) monotonic_.set(*due);
      ran += pump();
    }
    monotonic_.set(until);
    return ran + pump();
  }

 private:
  class VirtualAbsoluteClock : public AbsoluteClock {
   public:
    VirtualAbsoluteClock(FakeMonotonicClock& monotonic, double start)
        : monotonic_(monotonic), origin_(monotonic.now()), start_(start) {}
    double now() override {
      std::chrono::duration<double> elapsed = monotonic_.now() - origin_;
      return start_ + elapsed.count();
    }

   private:
    FakeMonotonicClock& monotonic_;  // outlives this clock: declared before it
    MonotonicClock::time_point origin_;
    double start_;
  };

  FakeMonotonicClock monotonic_;
  Override<AbsoluteClock> absolute_;
  Override<MainQueue> main_queue_{std::make_unique<sim::SimMainQueue>()};
  Override<Displays> displays_{std::make_unique<sim::SimDisplays>()};
  Override<Events> events_{std::make_unique<sim::SimEvents>()};
  Override<KeyboardLayouts> layouts_{std::make_unique<sim::SimKeyboardLayouts>()};
  Override<GuiApplication> gui_{std::make_unique<sim::SimGuiApplication>()};
  Override<AppLauncher> launcher_{std::make_unique<sim::SimAppLauncher>()};
  CapturedSystemLog system_log_;
};

}  // namespace hostos::testing
