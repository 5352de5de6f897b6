#include "src/privacy_mode/native_blackout.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "libs/hostos/absolute_clock.h"
#include "libs/hostos/displays.h"
#include "libs/hostos/events.h"
#include "libs/hostos/main_queue.h"
#include "libs/hostos/system_log.h"

namespace {

using hostos::DisplayId;
using hostos::Event;
using hostos::EventField;
using hostos::EventType;
using hostos::GammaTables;

// Events the system posts itself carry this in their source's user data; they pass the tap.
constexpr int64_t SELF_INJECTED_EVENT_MARK = 100;
constexpr int64_t HID_SYSTEM_STATE = 1;
// Mouse buttons, moves and drags, keys and the scroll wheel; not modifier changes or tablets.
constexpr uint64_t BLOCKED_EVENTS_MASK = 0x0E400CFE;
constexpr std::chrono::milliseconds MONITOR_PERIOD(200);
constexpr uint64_t MONITOR_WINDOW_MS = 5000;
constexpr float GAMMA_THRESHOLD = 0.01f;
// The platform copies a display's UUID text into a buffer of this size, terminator included.
constexpr size_t UUID_BUFFER_SIZE = 128;

struct ModuleState {
  std::mutex mutex;
  bool active = false;                      // guarded by mutex
  bool shutdown_pending = false;            // guarded by mutex
  bool monitor_scheduled = false;           // guarded by mutex
  hostos::RunLoopSourceRef tap_source = 0;  // guarded by mutex; main thread only
  uint64_t monitor_start_ms = 0;            // guarded by mutex
  // UUID text to the red, green and blue tables (n samples each) from before the blackout.
  std::map<std::string, std::vector<float>> saved_gamma_tables;  // guarded by mutex
};

ModuleState& module() {
  static ModuleState& state = *new ModuleState;  // leaked: queued tasks may use it at exit
  return state;
}

// Read by the tap callback without the lock; written on the main thread only.
std::atomic<hostos::TapRef> event_tap{0};

template <typename... Args>
void nslog(fmt::format_string<Args...> text, Args&&... args) {
  hostos::system_log().write(fmt::format(text, std::forward<Args>(args)...));
}

// The absolute time in whole milliseconds, saturated: a double out of range must not be cast.
uint64_t now_ms() {
  double ms = hostos::absolute_clock().now() * 1000.0;
  if (!(ms > 0)) return 0;
  if (ms >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(ms);
}

// Empty when the display has no UUID or it does not fit the platform's buffer.
std::string display_uuid(DisplayId display) {
  auto uuid = hostos::displays().uuid(display);
  if (!uuid || uuid->size() >= UUID_BUFFER_SIZE) return {};
  return *uuid;
}

// False when the list cannot be read; `out` is then empty.
bool online_displays(std::vector<DisplayId>& out) {
  return hostos::displays().online_displays(out) == hostos::DISPLAY_SUCCESS;
}

hostos::DisplayStatus load_zero_tables(DisplayId display, uint32_t capacity) {
  std::vector<float> zeros(capacity, 0.0f);
  return hostos::displays().set_transfer_tables(display, GammaTables{zeros, zeros, zeros});
}

// Reads the display's three tables one after another into `out`.
hostos::DisplayStatus read_tables(DisplayId display, uint32_t capacity, std::vector<float>& out) {
  GammaTables tables;
  hostos::DisplayStatus status = hostos::displays().get_transfer_tables(display, capacity, tables);
  if (status != hostos::DISPLAY_SUCCESS) return status;
  out = tables.red;
  out.insert(out.end(), tables.green.begin(), tables.green.end());
  out.insert(out.end(), tables.blue.begin(), tables.blue.end());
  return status;
}

enum class Saving { Saved, ZeroCapacity, Unreadable };

// Lock held. Saves the display's tables under its UUID unless an entry is there already (a
// display plugged in again keeps the tables it had before the first blackout).
Saving save_tables_once(ModuleState& m, DisplayId display, const std::string& uuid) {
  if (m.saved_gamma_tables.contains(uuid)) return Saving::Saved;
  uint32_t capacity = hostos::displays().gamma_table_capacity(display);
  if (capacity == 0) return Saving::ZeroCapacity;
  std::vector<float> samples;
  if (read_tables(display, capacity, samples) != hostos::DISPLAY_SUCCESS) {
    return Saving::Unreadable;
  }
  m.saved_gamma_tables.emplace(uuid, std::move(samples));
  return Saving::Saved;
}

Event* event_tap_callback(EventType type, Event* event, void*) {
  if (type == EventType::TapDisabledByTimeout || type == EventType::TapDisabledByUserInput) {
    if (type == EventType::TapDisabledByTimeout) {
      nslog("EventTap was disabled by timeout, re-enabling");
    } else {
      nslog("EventTap was disabled by user input, re-enabling");
    }
    if (hostos::TapRef tap = event_tap.load()) hostos::events().enable_tap(tap, true);
    return event;
  }
  if (event->integer_field(EventField::SourceUserData) == SELF_INJECTED_EVENT_MARK) return event;
  if (event->integer_field(EventField::SourceStateId) == HID_SYSTEM_STATE) return nullptr;
  return event;
}

// Main thread, lock held. True when a tap exists afterwards.
bool setup_event_tap(ModuleState& m) {
  if (event_tap.load()) return true;
  hostos::Events& events = hostos::events();
  auto tap = events.create_tap(hostos::TapLocation::Hid, hostos::TapPlacement::HeadInsert,
                               hostos::TapOptions::ActiveFilter, BLOCKED_EVENTS_MASK,
                               event_tap_callback, nullptr);
  auto source = tap ? events.create_run_loop_source(*tap) : std::nullopt;
  if (!source) {
    if (tap) events.release_tap(*tap);
    nslog("MacSetPrivacyMode: Failed to create CGEventTap; input blocking not enabled.");
    return false;
  }
  events.add_to_main_run_loop(*source);
  events.enable_tap(*tap, true);
  event_tap.store(*tap);
  m.tap_source = *source;
  return true;
}

// Main thread, lock held.
void teardown_event_tap(ModuleState& m) {
  hostos::TapRef tap = event_tap.load();
  if (!tap) return;
  hostos::Events& events = hostos::events();
  events.enable_tap(tap, false);
  events.remove_from_main_run_loop(m.tap_source);
  events.release_run_loop_source(m.tap_source);
  events.release_tap(tap);
  event_tap.store(0);
  m.tap_source = 0;
}

// Lock held. True if no saved table failed to load back.
bool restore_all_gammas(ModuleState& m) {
  bool all_restored = true;
  for (const auto& saved : m.saved_gamma_tables) {
    // A named reference, not a structured binding: clang 14 cannot capture bindings.
    const auto& uuid = saved.first;
    const auto& samples = saved.second;
    std::vector<DisplayId> online;
    online_displays(online);
    auto found = std::find_if(online.begin(), online.end(),
                              [&uuid](DisplayId d) { return display_uuid(d) == uuid; });
    if (found == online.end()) {
      nslog("Display with UUID {} no longer online, skipping gamma restore", uuid);
      continue;
    }
    size_t n = samples.size() / 3;
    if (n == 0) continue;
    GammaTables tables{{samples.begin(), samples.begin() + n},
                       {samples.begin() + n, samples.begin() + 2 * n},
                       {samples.begin() + 2 * n, samples.begin() + 3 * n}};
    hostos::DisplayStatus status = hostos::displays().set_transfer_tables(*found, tables);
    if (status != hostos::DISPLAY_SUCCESS) {
      nslog("Failed to restore gamma for display (ID: {}, UUID: {}, error: {})", *found, uuid,
            status);
      all_restored = false;
    }
  }
  return all_restored;
}

void display_reconfiguration_callback(DisplayId display, uint32_t flags, void*);

void remove_display_callback() {
  (void)hostos::displays().remove_reconfiguration_callback(display_reconfiguration_callback,
                                                           nullptr);
}

// Lock held: what every end of privacy mode undoes, except the restore and its fallback.
void undo_setup(ModuleState& m) {
  remove_display_callback();
  teardown_event_tap(m);
}

bool apply_blackout_to_display(DisplayId display) {
  uint32_t capacity = hostos::displays().gamma_table_capacity(display);
  if (capacity == 0) {
    nslog(
        "ApplyBlackoutToDisplay: Display {} has zero gamma table capacity, blackout not "
        "supported",
        display);
    return false;
  }
  hostos::DisplayStatus status = load_zero_tables(display, capacity);
  if (status != hostos::DISPLAY_SUCCESS) {
    nslog("ApplyBlackoutToDisplay: Failed to set gamma for display {} (error {})", display, status);
    return false;
  }
  return true;
}

void run_blackout_monitor();

// Lock held.
void schedule_delayed_blackout_reapplication(ModuleState& m, const char* reason) {
  m.monitor_start_ms = now_ms();
  nslog("Starting blackout monitor: {}", reason);
  if (m.monitor_scheduled) return;
  m.monitor_scheduled = true;
  hostos::main_queue().after(MONITOR_PERIOD, run_blackout_monitor);
}

bool gamma_restored_by_system(DisplayId display) {
  uint32_t capacity = hostos::displays().gamma_table_capacity(display);
  if (capacity == 0) return false;
  std::vector<float> samples;
  if (read_tables(display, capacity, samples) != hostos::DISPLAY_SUCCESS) return false;
  return std::any_of(samples.begin(), samples.end(),
                     [](float sample) { return sample > GAMMA_THRESHOLD; });
}

void run_blackout_monitor() {
  ModuleState& m = module();
  std::lock_guard lock(m.mutex);
  if (!m.active) {
    m.monitor_scheduled = false;
    return;
  }
  uint64_t now = now_ms();
  std::vector<DisplayId> online;
  online_displays(online);
  for (DisplayId display : online) {
    if (!gamma_restored_by_system(display)) continue;
    nslog("Gamma was restored by system, reapplying blackout");
    std::vector<DisplayId> fresh;
    online_displays(fresh);
    for (DisplayId d : fresh) apply_blackout_to_display(d);
    break;
  }
  if (now < m.monitor_start_ms + MONITOR_WINDOW_MS) {
    hostos::main_queue().after(MONITOR_PERIOD, run_blackout_monitor);
  } else {
    nslog("Blackout monitoring period ended");
    m.monitor_scheduled = false;
  }
}

// Lock held: what turning off and the deferred shutdown leave behind.
void clear_session(ModuleState& m) {
  m.saved_gamma_tables.clear();
  m.active = false;
  m.shutdown_pending = false;
  m.monitor_scheduled = false;
  m.monitor_start_ms = 0;
}

void run_deferred_shutdown() {
  ModuleState& m = module();
  std::lock_guard lock(m.mutex);
  if (m.shutdown_pending && m.active) {
    nslog("Executing deferred privacy mode shutdown");
    undo_setup(m);
    restore_all_gammas(m);
    hostos::displays().restore_colorsync_settings();
    clear_session(m);
  }
  m.shutdown_pending = false;
}

// Lock held.
void schedule_async_shutdown(ModuleState& m, const char* reason) {
  if (m.shutdown_pending) return;
  m.shutdown_pending = true;
  nslog("Privacy mode shutdown requested: {}", reason);
  hostos::main_queue().async(run_deferred_shutdown);
}

// Lock held: a display plugged in while privacy mode is on.
void black_out_added_display(ModuleState& m, DisplayId display) {
  nslog("Display {} added during privacy mode, applying blackout", display);
  std::string uuid = display_uuid(display);
  if (uuid.empty()) {
    nslog("Failed to get UUID for newly added display {}, exiting privacy mode", display);
    schedule_async_shutdown(m, "Failed to get UUID for newly added display");
    return;
  }
  switch (save_tables_once(m, display, uuid)) {
    case Saving::Saved:
      break;
    case Saving::ZeroCapacity:
      nslog(
          "DisplayReconfigurationCallback: Display {} (UUID: {}) has zero gamma table "
          "capacity, exiting privacy mode",
          display, uuid);
      schedule_async_shutdown(m, "Newly added display has zero gamma table capacity");
      return;
    case Saving::Unreadable:
      nslog(
          "DisplayReconfigurationCallback: Failed to get gamma table for display {} (UUID: "
          "{}), exiting privacy mode",
          display, uuid);
      schedule_async_shutdown(m, "Failed to get gamma table for newly added display");
      return;
  }
  if (apply_blackout_to_display(display)) {
    schedule_delayed_blackout_reapplication(m, "after new display added");
  } else {
    nslog(
        "DisplayReconfigurationCallback: Failed to blackout display {} (UUID: {}), exiting "
        "privacy mode",
        display, uuid);
    schedule_async_shutdown(m, "Failed to blackout newly added display");
  }
}

void display_reconfiguration_callback(DisplayId display, uint32_t flags, void*) {
  if (flags & hostos::RECONFIGURATION_BEGIN) return;
  ModuleState& m = module();
  std::lock_guard lock(m.mutex);
  if (!m.active) return;
  if (flags & hostos::RECONFIGURATION_ADD) {
    black_out_added_display(m, display);
  } else if (flags & hostos::RECONFIGURATION_REMOVE) {
    nslog("Display {} removed during privacy mode", display);
    schedule_delayed_blackout_reapplication(m, "after display removal");
  } else if (flags & hostos::RECONFIGURATION_SET_MODE) {
    nslog("Display {} mode changed during privacy mode, reapplying blackout", display);
    schedule_delayed_blackout_reapplication(m, "after display mode change");
  }
}

// Lock held: undoes a turn-on that cannot finish. The colour-profile restore is the fallback
// for tables that could not be loaded back.
void roll_back(ModuleState& m, bool log_fallback) {
  undo_setup(m);
  if (!restore_all_gammas(m)) {
    if (log_fallback) {
      nslog(
          "Some displays failed to restore gamma during cleanup, using "
          "CGDisplayRestoreColorSyncSettings as fallback");
    }
    hostos::displays().restore_colorsync_settings();
  }
  m.saved_gamma_tables.clear();
}

// Main thread, lock held.
bool turn_on(ModuleState& m) {
  if (m.active) return true;
  if (!setup_event_tap(m)) return false;
  (void)hostos::displays().register_reconfiguration_callback(display_reconfiguration_callback,
                                                             nullptr);
  std::vector<DisplayId> online;
  if (!online_displays(online)) {
    // Unlike an empty list, this says nothing about the displays: do not report success with
    // possibly visible screens.
    undo_setup(m);
    return false;
  }
  if (online.empty()) {
    m.active = true;
    return true;
  }
  uint32_t attempted = 0;
  uint32_t succeeded = 0;
  for (DisplayId display : online) {
    std::string uuid = display_uuid(display);
    if (uuid.empty()) {
      nslog(
          "MacSetPrivacyMode: Failed to get UUID for display {}, privacy mode requires all "
          "displays",
          display);
      roll_back(m, false);
      return false;
    }
    Saving saving = save_tables_once(m, display, uuid);
    if (saving == Saving::ZeroCapacity) {
      nslog(
          "MacSetPrivacyMode: Display {} (UUID: {}) has zero gamma table capacity, not "
          "supported",
          display, uuid);
      continue;
    }
    if (saving == Saving::Unreadable) {
      nslog("MacSetPrivacyMode: Failed to get gamma table for display {} (UUID: {})", display,
            uuid);
      continue;
    }
    uint32_t capacity = hostos::displays().gamma_table_capacity(display);
    if (capacity == 0) {
      nslog(
          "MacSetPrivacyMode: Display {} (UUID: {}) has zero gamma table capacity for "
          "blackout",
          display, uuid);
      continue;
    }
    ++attempted;
    hostos::DisplayStatus status = load_zero_tables(display, capacity);
    if (status == hostos::DISPLAY_SUCCESS) {
      ++succeeded;
    } else {
      nslog("MacSetPrivacyMode: Failed to blackout display (ID: {}, UUID: {}, error: {})", display,
            uuid, status);
    }
  }
  if (attempted != 0 && succeeded < attempted) {
    nslog("MacSetPrivacyMode: Failed to blackout all displays ({}/{} succeeded)", succeeded,
          attempted);
    roll_back(m, true);
    return false;
  }
  m.active = true;
  return true;
}

// Main thread, lock held. False only says that some saved table could not be loaded back.
bool turn_off(ModuleState& m) {
  if (!m.active) return true;
  undo_setup(m);
  bool restored = restore_all_gammas(m);
  hostos::displays().restore_colorsync_settings();
  clear_session(m);
  return restored;
}

bool set_privacy_mode_on_main_thread(bool on) {
  ModuleState& m = module();
  std::lock_guard lock(m.mutex);
  return on ? turn_on(m) : turn_off(m);
}

}  // namespace

extern "C" bool MacSetPrivacyMode(bool on) {
  hostos::MainQueue& main_queue = hostos::main_queue();
  if (main_queue.is_main_thread()) return set_privacy_mode_on_main_thread(on);
  // The lock is taken on the main thread only, so a queued monitor or shutdown that needs it
  // can never block the hand-off this caller waits for.
  bool result = false;
  main_queue.sync([on, &result] { result = set_privacy_mode_on_main_thread(on); });
  return result;
}
