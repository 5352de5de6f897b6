/*
 * Simulates the system's event taps in memory and records where events end up. Code creates events
 * and posts them, or a test injects them as hardware input; both ways lead to route(), which
 * delivers an event at once if no tap would see it and otherwise queues it on the main queue,
 * where the taps may change or swallow it. A tap takes part once its run-loop source has been
 * created and added to the main run loop, and while it is enabled. One mutex guards the state, and
 * it is released before a tap callback runs.
 */
#include "libs/hostos/sim/events_sim.h"

#include <algorithm>
#include <cstdlib>

#include "libs/hostos/main_queue.h"

namespace hostos {

// Defines the factory of the interface, so a program that links this definition gets the
// simulation from Events::create().
std::unique_ptr<Events> Events::create() { return std::make_unique<sim::SimEvents>(); }

namespace sim {
namespace {

// The type's number is the bit tested: type 10 needs bit 10, which a mask of 0xC00 has. The bound
// comes first because shifting a 64-bit value by 64 or more is undefined; such types match no
// mask.
bool mask_covers(uint64_t mask, EventType type) {
  auto bit = static_cast<uint32_t>(type);
  return bit < 64 && (mask & (uint64_t{1} << bit)) != 0;
}

}  // namespace

// Reads the initial flags and the pointer, so the caller must hold mu_. The source's values are
// copied into the event, which therefore does not depend on the source's lifetime; with a null
// source the two source fields stay unset.
Event SimEvents::make_event(const EventSource* source, EventType type) const {
  Event event;
  event.type = type;
  event.flags = initial_flags_;
  event.location = pointer_;
  if (source) {
    event.set_integer_field(EventField::SourceStateId, static_cast<int64_t>(source->state));
    event.set_integer_field(EventField::SourceUserData, source->user_data);
  }
  return event;
}

std::shared_ptr<const EventSource> SimEvents::create_source(EventSourceState state) {
  std::lock_guard lock(mu_);
  // Failure is injected per state, so one state can fail while another still yields a source.
  if (failing_sources_.contains(state)) return nullptr;
  return std::make_shared<const EventSource>(EventSource{state, 0});
}

std::optional<Event> SimEvents::create_keyboard_event(const EventSource* source, uint16_t key_code,
                                                      bool down) {
  std::lock_guard lock(mu_);
  if (fail_event_creation_) return std::nullopt;
  Event event = make_event(source, down ? EventType::KeyDown : EventType::KeyUp);
  event.key_code = key_code;
  return event;
}

std::optional<Event> SimEvents::create_mouse_event(const EventSource* source, EventType type,
                                                   Point location, MouseButton button) {
  std::lock_guard lock(mu_);
  if (fail_event_creation_) return std::nullopt;
  Event event = make_event(source, type);
  // Replaces the simulated pointer position that make_event() filled in; pointer_ itself does not
  // move.
  event.location = location;
  event.button = button;
  return event;
}

std::optional<Event> SimEvents::create_scroll_event(const EventSource* source, ScrollUnit unit,
                                                    uint32_t wheel_count, int32_t wheel1,
                                                    int32_t wheel2) {
  std::lock_guard lock(mu_);
  if (fail_event_creation_) return std::nullopt;
  Event event = make_event(source, EventType::ScrollWheel);
  event.scroll_unit = unit;
  event.wheel_count = wheel_count;
  event.wheel1 = wheel1;
  event.wheel2 = wheel2;
  return event;
}

std::optional<Event> SimEvents::create_event(const EventSource* source) {
  std::lock_guard lock(mu_);
  if (fail_event_creation_) return std::nullopt;
  // The event carries the current pointer position, so creating one is also a way to read the
  // pointer.
  return make_event(source, EventType::Null);
}

// Returns copies in the order of taps_, so the caller can drop the lock and call the callbacks
// even if taps_ changes meanwhile.
std::vector<SimEvents::Tap> SimEvents::taps_seeing(TapLocation location, EventType type) const {
  std::vector<Tap> seeing;
  for (const Tap& tap : taps_) {
    if (tap.info.enabled && tap.info.on_main_run_loop && tap.info.location == location &&
        mask_covers(tap.info.event_mask, type)) {
      seeing.push_back(tap);
    }
  }
  return seeing;
}

// Decides in two steps: now, whether a tap would see the event, and later on the main queue, which
// taps do. An event no tap sees is delivered immediately, so it can overtake earlier events that
// are still queued.
void SimEvents::route(TapLocation location, Event event) {
  {
    std::lock_guard lock(mu_);
    if (taps_seeing(location, event.type).empty()) {
      delivered_.push_back(std::move(event));
      return;
    }
  }
  // The taps that see the event when the main loop gets to it decide its fate.
  main_queue().async([this, location, event]() mutable {
    std::vector<Tap> seeing;
    {
      std::lock_guard lock(mu_);
      // Looked up afresh, since taps may have been switched, added or released since the event was
      // queued. If none is left, the loop is skipped and the event is delivered.
      seeing = taps_seeing(location, event.type);
    }
    for (const Tap& tap : seeing) {
      // Runs without mu_, which is not recursive: a callback that posts an event or enables its
      // tap would otherwise deadlock.
      Event* passed = tap.callback(event.type, &event, tap.user);
      // Null ends the event's path: later taps do not get it, and it is recorded as swallowed in
      // the state earlier taps left it in.
      if (!passed) {
        std::lock_guard lock(mu_);
        swallowed_.push_back(std::move(event));
        return;
      }
      // A callback may edit the event in place and return it, or return another event, which is
      // copied over this one so that the next tap sees the replacement.
      if (passed != &event) event = *passed;
    }
    std::lock_guard lock(mu_);
    delivered_.push_back(std::move(event));
  });
}

// Records the event before any tap can change or swallow it. The inner block ends first because
// route() takes mu_ itself.
void SimEvents::post(TapLocation location, const Event& event) {
  {
    std::lock_guard lock(mu_);
    posted_.push_back({location, event});
  }
  route(location, event);
}

void SimEvents::inject_hardware(Event event) {
  // A state set by the test is kept. The event does not pass through make_event(), so the initial
  // flags and pointer position are not applied.
  if (!event.fields.contains(EventField::SourceStateId)) {
    event.set_integer_field(EventField::SourceStateId,
                            static_cast<int64_t>(EventSourceState::HidSystem));
  }
  route(TapLocation::Hid, std::move(event));
}

std::optional<TapRef> SimEvents::create_tap(TapLocation location, TapPlacement placement,
                                            TapOptions options, uint64_t event_mask,
                                            TapCallback callback, void* user) {
  std::lock_guard lock(mu_);
  if (fail_tap_creation_) return std::nullopt;
  Tap tap;
  // The last two values make a new tap enabled but not on the main run loop, so it sees nothing
  // until its source is added there.
  tap.info = TapInfo{next_ref_++, location, placement, options, event_mask, true, false};
  tap.callback = callback;
  tap.user = user;
  // Events meet taps from front to back. Head-inserting A and then B gives B, A; adding C without
  // head insertion gives B, A, C.
  if (placement == TapPlacement::HeadInsert) {
    taps_.insert(taps_.begin(), tap);
  } else {
    taps_.push_back(tap);
  }
  return tap.info.ref;
}

// The caller must hold mu_ and drop the pointer before unlocking, because inserting or erasing
// taps can invalidate it.
SimEvents::Tap* SimEvents::find(TapRef ref) {
  for (Tap& tap : taps_) {
    if (tap.info.ref == ref) return &tap;
  }
  return nullptr;
}

void SimEvents::enable_tap(TapRef ref, bool enable) {
  std::lock_guard lock(mu_);
  if (Tap* tap = find(ref)) tap->info.enabled = enable;
}

std::optional<RunLoopSourceRef> SimEvents::create_run_loop_source(TapRef ref) {
  std::lock_guard lock(mu_);
  Tap* tap = find(ref);
  if (!tap) return std::nullopt;
  // Sources and taps draw from one counter starting at 1, so their numbers never coincide: a first
  // tap gets 1 and its source 2. A tap's source of 0 means none was created.
  tap->source = next_ref_++;
  sources_.insert(tap->source);
  return tap->source;
}

void SimEvents::add_to_main_run_loop(RunLoopSourceRef source) {
  std::lock_guard lock(mu_);
  for (Tap& tap : taps_) {
    if (tap.source == source) tap.info.on_main_run_loop = true;
  }
}

void SimEvents::remove_from_main_run_loop(RunLoopSourceRef source) {
  std::lock_guard lock(mu_);
  for (Tap& tap : taps_) {
    if (tap.source == source) tap.info.on_main_run_loop = false;
  }
}

// Only the record of unreleased sources changes; taking the tap off the run loop is the separate
// call above.
void SimEvents::release_run_loop_source(RunLoopSourceRef source) {
  std::lock_guard lock(mu_);
  if (sources_.erase(source) == 0) std::abort();  // released twice
}

void SimEvents::release_tap(TapRef ref) {
  std::lock_guard lock(mu_);
  auto it = std::find_if(taps_.begin(), taps_.end(),
                         [ref](const Tap& tap) { return tap.info.ref == ref; });
  if (it == taps_.end()) std::abort();  // released twice
  taps_.erase(it);
}

std::vector<PostedEvent> SimEvents::posted() const {
  std::lock_guard lock(mu_);
  return posted_;
}

std::vector<Event> SimEvents::delivered() const {
  std::lock_guard lock(mu_);
  return delivered_;
}

std::vector<Event> SimEvents::swallowed() const {
  std::lock_guard lock(mu_);
  return swallowed_;
}

std::vector<TapInfo> SimEvents::taps() const {
  std::lock_guard lock(mu_);
  std::vector<TapInfo> infos;
  for (const Tap& tap : taps_) infos.push_back(tap.info);
  return infos;
}

// A count above 0 after teardown tells a test that a source was not released.
size_t SimEvents::run_loop_sources() const {
  std::lock_guard lock(mu_);
  return sources_.size();
}

// Notices go to taps that were already off too, and they bypass the event mask and the run-loop
// check. Events still queued for the taps find them disabled and are delivered unseen, unless a
// tap is enabled again first.
void SimEvents::disable_taps(EventType reason) {
  std::vector<Tap> disabled;
  {
    std::lock_guard lock(mu_);
    for (Tap& tap : taps_) tap.info.enabled = false;
    disabled = taps_;
  }
  for (const Tap& tap : disabled) {
    main_queue().async([this, reason, tap] {
      {
        std::lock_guard lock(mu_);
        // After release the callback's user object may be gone, so the stored copy of the tap must
        // not be called.
        if (!find(tap.info.ref)) return;  // released meanwhile
      }
      Event notice;
      notice.type = reason;
      // The result is ignored: a notice is neither delivered nor swallowed.
      tap.callback(reason, &notice, tap.user);
    });
  }
}

void SimEvents::fail_tap_creation(bool fail) {
  std::lock_guard lock(mu_);
  fail_tap_creation_ = fail;
}

void SimEvents::fail_source_creation(EventSourceState state, bool fail) {
  std::lock_guard lock(mu_);
  if (fail) {
    failing_sources_.insert(state);
  } else {
    failing_sources_.erase(state);
  }
}

// Affects the four methods that create events; sources and taps have their own switches.
void SimEvents::fail_event_creation(bool fail) {
  std::lock_guard lock(mu_);
  fail_event_creation_ = fail;
}

void SimEvents::set_pointer(Point location) {
  std::lock_guard lock(mu_);
  pointer_ = location;
}

void SimEvents::set_initial_flags(uint64_t flags) {
  std::lock_guard lock(mu_);
  initial_flags_ = flags;
}

}  // namespace sim
}  // namespace hostos
