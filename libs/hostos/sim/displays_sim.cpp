#include "libs/hostos/sim/displays_sim.h"

#include <algorithm>
#include <cstdlib>

#include "libs/hostos/main_queue.h"

namespace hostos {

std::unique_ptr<Displays> Displays::create() { return std::make_unique<sim::SimDisplays>(); }

namespace sim {
namespace {

// A channel without samples counts as zero, since all_of holds for an empty range.
bool all_zero(const GammaTables& tables) {
  auto zero = [](float sample) { return sample == 0.0f; };
  return std::all_of(tables.red.begin(), tables.red.end(), zero) &&
         std::all_of(tables.green.begin(), tables.green.end(), zero) &&
         std::all_of(tables.blue.begin(), tables.blue.end(), zero);
}

// Gives at most `count` samples: of 256, a count of 100 gives the first 100 and a count of 300
// gives all 256.
std::vector<float> first(const std::vector<float>& samples, size_t count) {
  return {samples.begin(), samples.begin() + std::min(count, samples.size())};
}

}  // namespace

// Builds a ramp from 0 to 1 in equal steps, the same for the three channels: 5 samples give 0,
// 0.25, 0.5, 0.75 and 1. A single sample would mean dividing by zero, so it is 1; no samples give
// empty tables.
GammaTables SimDisplays::identity(uint32_t samples) {
  std::vector<float> ramp(samples);
  for (uint32_t i = 0; i < samples; ++i) {
    ramp[i] = samples > 1 ? static_cast<float>(i) / static_cast<float>(samples - 1) : 1.0f;
  }
  return {ramp, ramp, ramp};
}

// The caller must hold mu_ and drop the reference before unlocking, since adding or removing a
// display can move the entries. An id that is not online ends the process: the test methods that
// use this take it as a mistake in the test, while the service methods search for themselves and
// report it.
SimDisplays::State& SimDisplays::state(DisplayId display) {
  auto it = std::find_if(online_.begin(), online_.end(),
                         [display](const State& s) { return s.display.id == display; });
  if (it == online_.end()) std::abort();
  return *it;
}

const SimDisplays::State& SimDisplays::state(DisplayId display) const {
  return const_cast<SimDisplays*>(this)->state(display);
}

DisplayStatus SimDisplays::online_displays(std::vector<DisplayId>& out) {
  std::lock_guard lock(mu_);
  // Cleared before the error check, so a failed call does not leave the ids of an earlier one.
  out.clear();
  if (online_list_error_ != DISPLAY_SUCCESS) return online_list_error_;
  for (const State& s : online_) out.push_back(s.display.id);
  return DISPLAY_SUCCESS;
}

std::optional<std::string> SimDisplays::uuid(DisplayId display) {
  std::lock_guard lock(mu_);
  for (const State& s : online_) {
    if (s.display.id == display) return s.display.uuid;
  }
  // To the caller, a display that is not online looks the same as one without a uuid.
  return std::nullopt;
}

uint32_t SimDisplays::gamma_table_capacity(DisplayId display) {
  std::lock_guard lock(mu_);
  for (const State& s : online_) {
    if (s.display.id == display) return s.display.capacity;
  }
  return 0;
}

DisplayStatus SimDisplays::get_transfer_tables(DisplayId display, uint32_t capacity,
                                               GammaTables& out) {
  std::lock_guard lock(mu_);
  for (const State& s : online_) {
    if (s.display.id != display) continue;
    if (s.get_error != DISPLAY_SUCCESS) return s.get_error;
    const GammaTables& now = s.display.tables;
    // A capacity below the table's length gives the start of each channel and still counts as
    // success.
    out = {first(now.red, capacity), first(now.green, capacity), first(now.blue, capacity)};
    return DISPLAY_SUCCESS;
  }
  return DISPLAY_ILLEGAL_ARGUMENT;
}

DisplayStatus SimDisplays::set_transfer_tables(DisplayId display, const GammaTables& tables) {
  std::lock_guard lock(mu_);
  for (State& s : online_) {
    if (s.display.id != display) continue;
    bool zero = all_zero(tables);
    // Decides whether the failure set by fail_set applies to this load. Always covers all tables
    // and ZeroTables only all-zero ones; otherwise the comparison is false == zero, which holds
    // only for tables with a nonzero sample.
    bool hit =
        s.set_fails_when == FailWhen::Always || (s.set_fails_when == FailWhen::ZeroTables) == zero;
    // Checked before the sizes, so a set failure is reported even for tables that would be refused
    // anyway.
    if (s.set_error != DISPLAY_SUCCESS && hit) return s.set_error;
    size_t samples = tables.red.size();
    // Refused before anything is stored, so the current tables and the record of loads change
    // together or not at all.
    if (samples == 0 || samples > s.display.capacity || tables.green.size() != samples ||
        tables.blue.size() != samples) {
      return DISPLAY_ILLEGAL_ARGUMENT;
    }
    s.display.tables = tables;
    s.loads.push_back(tables);
    return DISPLAY_SUCCESS;
  }
  return DISPLAY_ILLEGAL_ARGUMENT;
}

void SimDisplays::restore_colorsync_settings() {
  std::lock_guard lock(mu_);
  ++colorsync_restores_;
  // Not added to `loads`, which records only successful set_transfer_tables calls.
  for (State& s : online_) s.display.tables = s.profile;
}

DisplayStatus SimDisplays::register_reconfiguration_callback(ReconfigurationCallback callback,
                                                             void* user) {
  std::lock_guard lock(mu_);
  callbacks_.emplace_back(callback, user);
  return DISPLAY_SUCCESS;
}

DisplayStatus SimDisplays::remove_reconfiguration_callback(ReconfigurationCallback callback,
                                                           void* user) {
  std::lock_guard lock(mu_);
  // Callback and user pointer must both match. A pair registered twice is called twice per
  // notification, and each removal takes away one entry.
  auto it = std::find(callbacks_.begin(), callbacks_.end(), std::make_pair(callback, user));
  if (it == callbacks_.end()) return DISPLAY_ILLEGAL_ARGUMENT;
  callbacks_.erase(it);
  return DISPLAY_SUCCESS;
}

void SimDisplays::queue_notification(DisplayId display, uint32_t flags) {
  // The queued work holds a plain pointer to this object, which must still exist when the queue is
  // pumped.
  main_queue().async([this, display, flags] {
    std::vector<std::pair<ReconfigurationCallback, void*>> registered;
    {
      std::lock_guard lock(mu_);
      // Copied when the work runs, not when it is queued, so a callback removed in between is not
      // called. Calling from the copy after unlocking lets a callback register or remove callbacks
      // without a deadlock or a broken loop.
      registered = callbacks_;
    }
    for (auto [callback, user] : registered) callback(display, flags, user);
  });
}

// Tables with an empty red channel are replaced by an identity ramp of the display's capacity. The
// tables it starts with also become the profile that restore_colorsync_settings returns to.
void SimDisplays::add_display(SimDisplay display) {
  if (display.tables.red.empty()) display.tables = identity(display.capacity);
  // Kept for the notifications, because `display` is moved into the list.
  DisplayId id = display.id;
  {
    std::lock_guard lock(mu_);
    GammaTables profile = display.tables;
    online_.push_back(State{std::move(display), std::move(profile)});
  }
  queue_notification(id, RECONFIGURATION_BEGIN);
  queue_notification(id, RECONFIGURATION_ADD);
}

void SimDisplays::remove_display(DisplayId display) {
  {
    std::lock_guard lock(mu_);
    state(display);  // must be online
    std::erase_if(online_, [display](const State& s) { return s.display.id == display; });
  }
  // The display has left the list before either notification is queued, so callbacks must not
  // count on finding it.
  queue_notification(display, RECONFIGURATION_BEGIN);
  queue_notification(display, RECONFIGURATION_REMOVE);
}

// Only announces a mode change; the display's tables and capacity stay as they are.
void SimDisplays::change_mode(DisplayId display) {
  queue_notification(display, RECONFIGURATION_BEGIN);
  queue_notification(display, RECONFIGURATION_SET_MODE);
}

void SimDisplays::fire_reconfiguration(DisplayId display, uint32_t flags) {
  queue_notification(display, flags);
}

GammaTables SimDisplays::tables(DisplayId display) const {
  std::lock_guard lock(mu_);
  return state(display).display.tables;
}

// Replaces the tables directly, with no size check, no set failure and no entry in `loads`.
void SimDisplays::set_tables(DisplayId display, GammaTables tables) {
  std::lock_guard lock(mu_);
  state(display).display.tables = std::move(tables);
}

bool SimDisplays::is_black(DisplayId display) const {
  std::lock_guard lock(mu_);
  return all_zero(state(display).display.tables);
}

// Leaves the current tables alone; the new profile shows at the next restore_colorsync_settings.
void SimDisplays::set_profile_tables(DisplayId display, GammaTables tables) {
  std::lock_guard lock(mu_);
  state(display).profile = std::move(tables);
}

void SimDisplays::set_uuid(DisplayId display, std::optional<std::string> uuid) {
  std::lock_guard lock(mu_);
  state(display).display.uuid = std::move(uuid);
}

void SimDisplays::fail_get(DisplayId display, DisplayStatus status) {
  std::lock_guard lock(mu_);
  state(display).get_error = status;
}

// Stays in force until set again; DISPLAY_SUCCESS as the status turns it off.
void SimDisplays::fail_set(DisplayId display, DisplayStatus status, FailWhen when) {
  std::lock_guard lock(mu_);
  State& s = state(display);
  s.set_error = status;
  s.set_fails_when = when;
}

void SimDisplays::fail_online_list(DisplayStatus status) {
  std::lock_guard lock(mu_);
  online_list_error_ = status;
}

std::vector<GammaTables> SimDisplays::loads(DisplayId display) const {
  std::lock_guard lock(mu_);
  return state(display).loads;
}

size_t SimDisplays::colorsync_restores() const {
  std::lock_guard lock(mu_);
  return colorsync_restores_;
}

size_t SimDisplays::registered_callbacks() const {
  std::lock_guard lock(mu_);
  return callbacks_.size();
}

}  // namespace sim
}  // namespace hostos
