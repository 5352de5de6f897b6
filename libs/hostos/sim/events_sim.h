// The in-memory event system: tests inject hardware events, see every posted event and where
// it ended (delivered to the system or swallowed by a tap), switch taps off as the system
// would, and make creations fail. An event meets a tap only on the main queue
// (hostos::main_queue()), so tap callbacks never run inside the call that posted the event.
// Any thread may call any method; callbacks run without the lock held.
#pragma once

#include <mutex>
#include <set>
#include <vector>

#include "libs/hostos/events.h"

namespace hostos::sim {

struct PostedEvent {
  TapLocation location;
  Event event;
};

struct TapInfo {
  TapRef ref = 0;
  TapLocation location = TapLocation::Hid;
  TapPlacement placement = TapPlacement::HeadInsert;
  TapOptions options = TapOptions::ActiveFilter;
  uint64_t event_mask = 0;
  bool enabled = false;
  bool on_main_run_loop = false;
};

class SimEvents : public Events {
 public:
  std::shared_ptr<const EventSource> create_source(EventSourceState state) override;
  std::optional<Event> create_keyboard_event(const EventSource* source, uint16_t key_code,
                                             bool down) override;
  std::optional<Event> create_mouse_event(const EventSource* source, EventType type, Point location,
                                          MouseButton button) override;
  std::optional<Event> create_scroll_event(const EventSource* source, ScrollUnit unit,
                                           uint32_t wheel_count, int32_t wheel1,
                                           int32_t wheel2) override;
  std::optional<Event> create_event(const EventSource* source) override;
  void post(TapLocation location, const Event& event) override;
  std::optional<TapRef> create_tap(TapLocation location, TapPlacement placement, TapOptions options,
                                   uint64_t event_mask, TapCallback callback, void* user) override;
  void enable_tap(TapRef tap, bool enable) override;
  std::optional<RunLoopSourceRef> create_run_loop_source(TapRef tap) override;
  void add_to_main_run_loop(RunLoopSourceRef source) override;
  void remove_from_main_run_loop(RunLoopSourceRef source) override;
  void release_run_loop_source(RunLoopSourceRef source) override;
  void release_tap(TapRef tap) override;

  // Real input: enters at the HID location with the HID system state (unless the event sets
  // its own) and the user data it carries.
  void inject_hardware(Event event);
  std::vector<PostedEvent> posted() const;
  std::vector<Event> delivered() const;
  std::vector<Event> swallowed() const;

  // Taps not yet released, in the order events meet them.
  std::vector<TapInfo> taps() const;
  // Run-loop sources not yet released.
  size_t run_loop_sources() const;
  // Switches every tap off and queues the matching notification to each tap's callback.
  void disable_taps(EventType reason);

  void fail_tap_creation(bool fail);
  void fail_source_creation(EventSourceState state, bool fail);
  void fail_event_creation(bool fail);
  void set_pointer(Point location);
  // The flags newly created events start with.
  void set_initial_flags(uint64_t flags);

 private:
  struct Tap {
    TapInfo info;
    TapCallback callback = nullptr;
    void* user = nullptr;
    RunLoopSourceRef source = 0;
  };

  // Needs mu_.
  Event make_event(const EventSource* source, EventType type) const;
  std::vector<Tap> taps_seeing(TapLocation location, EventType type) const;
  Tap* find(TapRef tap);
  void route(TapLocation location, Event event);

  mutable std::mutex mu_;
  std::vector<Tap> taps_;                       // guarded by mu_
  std::set<RunLoopSourceRef> sources_;          // guarded by mu_
  uint64_t next_ref_ = 1;                       // guarded by mu_
  std::vector<PostedEvent> posted_;             // guarded by mu_
  std::vector<Event> delivered_;                // guarded by mu_
  std::vector<Event> swallowed_;                // guarded by mu_
  bool fail_tap_creation_ = false;              // guarded by mu_
  std::set<EventSourceState> failing_sources_;  // guarded by mu_
  bool fail_event_creation_ = false;            // guarded by mu_
  Point pointer_;                               // guarded by mu_
  uint64_t initial_flags_ = 0;                  // guarded by mu_
};

}  // namespace hostos::sim
