// The display services privacy mode needs: the online display list, display UUIDs, gamma
// transfer tables, the colour-profile restore and reconfiguration callbacks. On Linux they are
// simulated (sim/displays_sim.h); the service binary starts with no displays.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/hostos/service_slot.h"

namespace hostos {

using DisplayId = uint32_t;
// 0 is success; anything else is the platform's error code.
using DisplayStatus = int32_t;
inline constexpr DisplayStatus DISPLAY_SUCCESS = 0;
inline constexpr DisplayStatus DISPLAY_FAILURE = 1000;
inline constexpr DisplayStatus DISPLAY_ILLEGAL_ARGUMENT = 1001;

// Change flags of a reconfiguration callback. Every change is announced twice: first with
// BEGIN_CONFIGURATION alone, then with the flags of the change.
inline constexpr uint32_t RECONFIGURATION_BEGIN = 1u << 0;
inline constexpr uint32_t RECONFIGURATION_SET_MODE = 1u << 3;
inline constexpr uint32_t RECONFIGURATION_ADD = 1u << 4;
inline constexpr uint32_t RECONFIGURATION_REMOVE = 1u << 5;

// A display's three transfer tables; the sample count is the size of each.
struct GammaTables {
  std::vector<float> red;
  std::vector<float> green;
  std::vector<float> blue;
  bool operator==(const GammaTables&) const = default;
};

// Runs on the main queue, never inside the call that caused the change.
using ReconfigurationCallback = void (*)(DisplayId display, uint32_t flags, void* user);

class Displays {
 public:
  virtual ~Displays() = default;
  static std::unique_ptr<Displays> create();

  [[nodiscard]] virtual DisplayStatus online_displays(std::vector<DisplayId>& out) = 0;
  // The display's UUID in its string form; none for an unknown display or one without UUID.
  virtual std::optional<std::string> uuid(DisplayId display) = 0;
  // How many samples each transfer table can hold; 0 for an unknown display.
  virtual uint32_t gamma_table_capacity(DisplayId display) = 0;
  // Reads at most `capacity` samples of each table.
  [[nodiscard]] virtual DisplayStatus get_transfer_tables(DisplayId display, uint32_t capacity,
                                                          GammaTables& out) = 0;
  [[nodiscard]] virtual DisplayStatus set_transfer_tables(DisplayId display,
                                                          const GammaTables& tables) = 0;
  // Puts every online display back to its colour profile's tables.
  virtual void restore_colorsync_settings() = 0;
  [[nodiscard]] virtual DisplayStatus register_reconfiguration_callback(
      ReconfigurationCallback callback, void* user) = 0;
  [[nodiscard]] virtual DisplayStatus remove_reconfiguration_callback(
      ReconfigurationCallback callback, void* user) = 0;
};

inline Displays& displays() { return ServiceSlot<Displays>::get(); }

}  // namespace hostos
