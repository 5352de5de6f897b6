// Remembers when each simulated key went down and, on request, posts the key-ups that never
// came: for keys held KEY_DOWN_TIMEOUT_MS or longer, or for every remembered key once when the
// process is about to exit (the dispatcher's close handling). Also posts the input-event
// library's events through the source the wider input service stored. The releases run as
// tasks on the main queue, so they take effect only where that queue is serviced.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "libs/hostos/events.h"
#include "libs/hostos/monotonic_clock.h"
#include "libs/moskin/src/moskin.h"
#include "libs/tavolin/src/macos/macos_impl.h"
#include "src/server/input_service/key_by_code.h"

namespace libtessavar::server::input_service {

inline constexpr int64_t KEY_DOWN_TIMEOUT_MS = 360000;

// A simulator key code (see key_by_code.h) or a raw key.
using PressedKey = std::variant<uint64_t, moskin::moskin::RawKey>;

// Where the library's events are posted: the source they are made from and the tap location.
struct InputInjection {
  std::shared_ptr<const hostos::EventSource> source;
  hostos::TapLocation location = hostos::TapLocation::Hid;
};

// The simulator and the lock every user of it takes.
struct LockedSimulator {
  std::mutex mu;
  tavolin::macos::macos_impl::Tavolin simulator;  // guarded by mu
};

// One process's pressed keys and releases. Any method may be called from any thread; the
// release tasks run on the main queue, one after another.
class InputService {
 public:
  // `simulator` is asked for the simulator when a release task first needs it; what it returns
  // must outlive this service and every task it queued, and so must the service itself.
  explicit InputService(std::function<LockedSimulator&()> simulator);

  // Down: remembers now (monotonic) for the key, replacing an earlier time; up: forgets it.
  void record_pressed_key(const PressedKey& key, bool down);
  // Queues a release for every remembered key held KEY_DOWN_TIMEOUT_MS or longer, or for every
  // one when `at_exit`; a monotonic clock earlier than a key's time skips that key.
  void fix_key_down_timeout(bool at_exit);
  // The at-exit release; only the first call in the service's life does anything.
  void fix_key_down_timeout_at_exit();
  // Posts the event through the stored injection, if there is one; failures are dropped.
  void simulate_(const moskin::moskin::InputEvent& event);
  void set_input_injection(std::optional<InputInjection> injection);

 private:
  using TimePoint = hostos::MonotonicClock::time_point;

  void release(const PressedKey& key, TimePoint pressed_at);
  // Runs on the main queue.
  void post_release(const PressedKey& key);

  std::function<LockedSimulator&()> simulator_;
  std::mutex pressed_mu_;
  std::map<PressedKey, TimePoint> pressed_key_times_;  // guarded by pressed_mu_
  std::atomic<bool> release_at_exit_done_{false};
  std::mutex injection_mu_;
  std::optional<InputInjection> injection_;  // guarded by injection_mu_
};

// The process's own service, made at first use and never destroyed; its simulator is made
// when a release first needs it.
void record_pressed_key(const PressedKey& key, bool down);
void fix_key_down_timeout(bool at_exit);
void fix_key_down_timeout_at_exit();
void simulate_(const moskin::moskin::InputEvent& event);
void set_input_injection(std::optional<InputInjection> injection);

}  // namespace libtessavar::server::input_service
