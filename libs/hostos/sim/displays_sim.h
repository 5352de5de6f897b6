// The in-memory displays: tests plug displays in and out, change their modes, restore their
// tables behind the code's back and make single calls fail. Reconfiguration callbacks are
// queued on hostos::main_queue() and reach the callbacks still registered when they run.
// Any thread may call any method; callbacks run without the lock held.
#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "libs/hostos/displays.h"

namespace hostos::sim {

struct SimDisplay {
  SimDisplay(DisplayId display, std::optional<std::string> display_uuid,
             uint32_t table_capacity = 256, GammaTables initial_tables = {})
      : id(display),
        uuid(std::move(display_uuid)),
        capacity(table_capacity),
        tables(std::move(initial_tables)) {}

  DisplayId id = 0;
  std::optional<std::string> uuid;
  uint32_t capacity = 256;
  // Empty: an identity ramp of `capacity` samples. These are also the profile's tables.
  GammaTables tables;
};

// Which loads an injected set error hits.
enum class FailWhen { Always, ZeroTables, OtherTables };

class SimDisplays : public Displays {
 public:
  DisplayStatus online_displays(std::vector<DisplayId>& out) override;
  std::optional<std::string> uuid(DisplayId display) override;
  uint32_t gamma_table_capacity(DisplayId display) override;
  DisplayStatus get_transfer_tables(DisplayId display, uint32_t capacity,
                                    GammaTables& out) override;
  DisplayStatus set_transfer_tables(DisplayId display, const GammaTables& tables) override;
  void restore_colorsync_settings() override;
  DisplayStatus register_reconfiguration_callback(ReconfigurationCallback callback,
                                                  void* user) override;
  DisplayStatus remove_reconfiguration_callback(ReconfigurationCallback callback,
                                                void* user) override;

  // Plugging in and out, and mode changes, queue the begin notification and then the change.
  // A display plugged in goes to the end of the online list.
  void add_display(SimDisplay display);
  void remove_display(DisplayId display);
  void change_mode(DisplayId display);
  // Queues one notification as it stands.
  void fire_reconfiguration(DisplayId display, uint32_t flags);

  // The tables a display shows now; setting them stands for the system restoring gamma.
  GammaTables tables(DisplayId display) const;
  void set_tables(DisplayId display, GammaTables tables);
  // True when every sample of every table is 0.
  bool is_black(DisplayId display) const;
  void set_profile_tables(DisplayId display, GammaTables tables);
  void set_uuid(DisplayId display, std::optional<std::string> uuid);

  // An injected status stays until it is set back to DISPLAY_SUCCESS.
  void fail_get(DisplayId display, DisplayStatus status);
  void fail_set(DisplayId display, DisplayStatus status, FailWhen when = FailWhen::Always);
  void fail_online_list(DisplayStatus status);

  // Every table load that succeeded on the display, in order (the profile restore is not one).
  std::vector<GammaTables> loads(DisplayId display) const;
  size_t colorsync_restores() const;
  size_t registered_callbacks() const;

  // An identity ramp from 0 to 1 with `samples` samples in each table.
  static GammaTables identity(uint32_t samples);

 private:
  struct State {
    SimDisplay display;
    GammaTables profile;
    DisplayStatus get_error = DISPLAY_SUCCESS;
    DisplayStatus set_error = DISPLAY_SUCCESS;
    FailWhen set_fails_when = FailWhen::Always;
    std::vector<GammaTables> loads{};
  };

  void queue_notification(DisplayId display, uint32_t flags);
  // Needs mu_; aborts on an unknown display, since that is a mistake in the test.
  State& state(DisplayId display);
  const State& state(DisplayId display) const;

  mutable std::mutex mu_;
  std::vector<State> online_;                                         // guarded by mu_
  std::vector<std::pair<ReconfigurationCallback, void*>> callbacks_;  // guarded by mu_
  DisplayStatus online_list_error_ = DISPLAY_SUCCESS;                 // guarded by mu_
  size_t colorsync_restores_ = 0;                                     // guarded by mu_
};

}  // namespace hostos::sim
