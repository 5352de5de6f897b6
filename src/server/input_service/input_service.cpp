/*
 * Remembers when each held key went down and releases keys held too long, or every recorded key at
 * exit. fix_key_down_timeout picks the keys from a copy, release drops the record and queues the
 * key-up on the main queue, and post_release sends it, through simulate_ for a raw key or through
 * the shared simulator for a numeric code. Separate locks guard the pressed keys, the simulator
 * and the injection target, and none of them is taken while another is held. The free functions
 * forward to one process-wide service.
 */
#include "src/server/input_service/input_service.h"

#include <optional>
#include <utility>

#include "libs/hostos/main_queue.h"
#include "libs/moskin/src/macos/simulate.h"
#include "libs/qel_common/src/log/log.h"

namespace libtessavar::server::input_service {
namespace {

constexpr char kLogTarget[] = "libtessavar::server::input_service";

using tavolin::macos::macos_impl::Tavolin;

InputService& process_service() {
  // Both leaked: release tasks may still run while the process exits.
  static auto* const SERVICE = new InputService([]() -> LockedSimulator& {
    static auto* const INPUT_SIMULATOR = new LockedSimulator;
    return *INPUT_SIMULATOR;
  });
  return *SERVICE;
}

}  // namespace

InputService::InputService(std::function<LockedSimulator&()> simulator)
    : simulator_(std::move(simulator)) {}

void InputService::record_pressed_key(const PressedKey& key, bool down) {
  std::lock_guard lock(pressed_mu_);
  if (down) {
    // A repeated down for a held key overwrites its time, so the timeout counts from the latest
    // one.
    pressed_key_times_[key] = hostos::monotonic_clock().now();
  } else {
    pressed_key_times_.erase(key);
  }
}

void InputService::fix_key_down_timeout(bool at_exit) {
  std::map<PressedKey, TimePoint> pressed;
  {
    std::lock_guard lock(pressed_mu_);
    // The loop walks a copy because release takes pressed_mu_ itself and erases from the map,
    // which would invalidate the iterator of a walk over the live one.
    pressed = pressed_key_times_;
  }
  for (const auto& [key, pressed_at] : pressed) {
    if (!at_exit) {
      const TimePoint now = hostos::monotonic_clock().now();
      if (now < pressed_at) continue;
      // A key held for exactly KEY_DOWN_TIMEOUT_MS is already due.
      if (now - pressed_at < std::chrono::milliseconds(KEY_DOWN_TIMEOUT_MS)) continue;
    }
    release(key, pressed_at);
  }
}

void InputService::fix_key_down_timeout_at_exit() {
  // One exchange, so two callers racing here cannot both release.
  if (release_at_exit_done_.exchange(true)) return;
  fix_key_down_timeout(true);
  QEL_INFO(kLogTarget, "fix_key_down_timeout_at_exit");
}

void InputService::release(const PressedKey& key, TimePoint pressed_at) {
  {
    std::lock_guard lock(pressed_mu_);
    // A key pressed again since the copy was taken is held anew: keep that press recorded.
    auto held = pressed_key_times_.find(key);
    if (held != pressed_key_times_.end() && held->second == pressed_at) {
      pressed_key_times_.erase(held);
    }
  }
  // The task holds its own copy of the key but only a pointer to the service, so the service must
  // outlive the queue's tasks.
  hostos::main_queue().async([this, key] { post_release(key); });
}

void InputService::post_release(const PressedKey& pressed) {
  if (const auto* raw = std::get_if<moskin::moskin::RawKey>(&pressed)) {
    simulate_(moskin::moskin::KeyUp{moskin::moskin::InputKey::raw(*raw)});
    return;
  }
  std::optional<tavolin::Key> key = key_for_simulator_code(std::get<uint64_t>(pressed));
  // A code that maps to no key is dropped without an event or a log line.
  if (!key) return;
  {
    LockedSimulator& locked = simulator_();
    // Held from the key-code lookup to the post, so other users of this lock cannot change the
    // simulator's flags in between.
    std::lock_guard lock(locked.mu);
    Tavolin& simulator = locked.simulator;
    const uint16_t key_code = simulator.key_to_keycode(*key);
    if (const auto& source = simulator.event_source()) {
      std::optional<hostos::Event> event =
          hostos::events().create_keyboard_event(source.get(), key_code, false);
      if (event) {
        Tavolin::post(simulator.flags(), simulator.ignore_flags(), std::move(*event), key_code);
      }
    }
  }
  // Outside the lock: logging may wait on the log file.
  QEL_DEBUG(kLogTarget, "Fixed {} timeout", tavolin::debug_text(*key));
}

void InputService::simulate_(const moskin::moskin::InputEvent& event) {
  std::lock_guard lock(injection_mu_);
  // With no injection target set, the event is dropped silently.
  if (!injection_) return;
  // Runs under the lock because it borrows the injection's source, which set_input_injection could
  // otherwise replace in the middle of the post.
  auto converted = moskin::macos::simulate::convert_native_with_source(event, injection_->source);
  if (converted) hostos::events().post(injection_->location, *converted);
}

void InputService::set_input_injection(std::optional<InputInjection> injection) {
  std::lock_guard lock(injection_mu_);
  injection_ = std::move(injection);
}

void record_pressed_key(const PressedKey& key, bool down) {
  process_service().record_pressed_key(key, down);
}
void fix_key_down_timeout(bool at_exit) { process_service().fix_key_down_timeout(at_exit); }
void fix_key_down_timeout_at_exit() { process_service().fix_key_down_timeout_at_exit(); }
void simulate_(const moskin::moskin::InputEvent& event) { process_service().simulate_(event); }
void set_input_injection(std::optional<InputInjection> injection) {
  process_service().set_input_injection(std::move(injection));
}

}  // namespace libtessavar::server::input_service
