// Input events: event sources, creating and posting keyboard, mouse and scroll events, and
// event taps that see (and may swallow) events before the system does. On Linux they are
// simulated (sim/events_sim.h); in the service binary every creation succeeds and posted
// events go nowhere.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "libs/hostos/service_slot.h"

namespace hostos {

enum class EventType : uint32_t {
  Null = 0,
  LeftMouseDown = 1,
  LeftMouseUp = 2,
  RightMouseDown = 3,
  RightMouseUp = 4,
  MouseMoved = 5,
  LeftMouseDragged = 6,
  RightMouseDragged = 7,
  KeyDown = 10,
  KeyUp = 11,
  FlagsChanged = 12,
  ScrollWheel = 22,
  TabletPointer = 23,
  TabletProximity = 24,
  OtherMouseDown = 25,
  OtherMouseUp = 26,
  OtherMouseDragged = 27,
  // Told to a tap's callback when the system has switched the tap off.
  TapDisabledByTimeout = 0xFFFFFFFEu,
  TapDisabledByUserInput = 0xFFFFFFFFu,
};

// The integer fields platform code reads and writes by number.
enum class EventField : uint32_t { SourceUserData = 42, SourceStateId = 45 };

enum class EventSourceState : int32_t { Private = -1, CombinedSession = 0, HidSystem = 1 };
enum class TapLocation : uint32_t { Hid = 0, Session = 1, AnnotatedSession = 2 };
enum class TapPlacement : uint32_t { HeadInsert = 0, TailAppend = 1 };
enum class TapOptions : uint32_t { ActiveFilter = 0, ListenOnly = 1 };
enum class MouseButton : uint32_t { Left = 0, Right = 1, Center = 2 };
enum class ScrollUnit : uint32_t { Pixel = 0, Line = 1 };

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct EventSource {
  EventSourceState state = EventSourceState::CombinedSession;
  int64_t user_data = 0;
};

struct Event {
  EventType type = EventType::Null;
  uint16_t key_code = 0;  // keyboard events
  uint64_t flags = 0;
  Point location;
  MouseButton button = MouseButton::Left;  // mouse events
  ScrollUnit scroll_unit = ScrollUnit::Pixel;
  uint32_t wheel_count = 0;
  int32_t wheel1 = 0;
  int32_t wheel2 = 0;
  std::map<EventField, int64_t> fields;  // absent fields read as 0

  int64_t integer_field(EventField field) const {
    auto it = fields.find(field);
    return it == fields.end() ? 0 : it->second;
  }
  void set_integer_field(EventField field, int64_t value) { fields[field] = value; }
};

// A tap's filter, run on the main run loop: returns the event (changed or not) to let it go
// on, or null to swallow it. For the two TapDisabled types the result is ignored.
using TapCallback = Event* (*)(EventType type, Event* event, void* user);

// Handles of a tap and of its run-loop source; 0 is never a handle.
using TapRef = uint64_t;
using RunLoopSourceRef = uint64_t;

class Events {
 public:
  virtual ~Events() = default;
  static std::unique_ptr<Events> create();

  // Null when the source cannot be created.
  virtual std::shared_ptr<const EventSource> create_source(EventSourceState state) = 0;
  // Events made from a source carry its state and user data in their fields; `source` may be
  // null. None when the event cannot be created.
  virtual std::optional<Event> create_keyboard_event(const EventSource* source, uint16_t key_code,
                                                     bool down) = 0;
  virtual std::optional<Event> create_mouse_event(const EventSource* source, EventType type,
                                                  Point location, MouseButton button) = 0;
  virtual std::optional<Event> create_scroll_event(const EventSource* source, ScrollUnit unit,
                                                   uint32_t wheel_count, int32_t wheel1,
                                                   int32_t wheel2) = 0;
  // An event of no type that carries the pointer's current location.
  virtual std::optional<Event> create_event(const EventSource* source) = 0;
  virtual void post(TapLocation location, const Event& event) = 0;

  // None when the tap cannot be created. A tap sees events only once it is enabled and its
  // run-loop source is on the main run loop.
  virtual std::optional<TapRef> create_tap(TapLocation location, TapPlacement placement,
                                           TapOptions options, uint64_t event_mask,
                                           TapCallback callback, void* user) = 0;
  virtual void enable_tap(TapRef tap, bool enable) = 0;
  virtual std::optional<RunLoopSourceRef> create_run_loop_source(TapRef tap) = 0;
  // In the run loop's common modes.
  virtual void add_to_main_run_loop(RunLoopSourceRef source) = 0;
  virtual void remove_from_main_run_loop(RunLoopSourceRef source) = 0;
  virtual void release_run_loop_source(RunLoopSourceRef source) = 0;
  virtual void release_tap(TapRef tap) = 0;
};

inline Events& events() { return ServiceSlot<Events>::get(); }

}  // namespace hostos
