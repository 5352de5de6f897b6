// Text input sources and key translation: which keyboard layout is current, its input source
// id, and what character a key code gives under it, dead keys included. On Linux they are
// simulated (sim/keyboard_layouts_sim.h); the service binary starts with the US layout current.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "libs/hostos/service_slot.h"

namespace hostos {

// A handle to an input source that the caller owns and must release; 0 is never a handle.
using InputSourceRef = uint64_t;

// Key actions and options of `translate`.
inline constexpr uint16_t KEY_ACTION_DOWN = 0;
inline constexpr uint16_t KEY_ACTION_UP = 1;
inline constexpr uint16_t KEY_ACTION_AUTO_KEY = 2;
inline constexpr uint16_t KEY_ACTION_DISPLAY = 3;
// With this option a dead key gives its own character instead of waiting for the next key.
inline constexpr uint32_t TRANSLATE_NO_DEAD_KEYS = 1u << 0;
inline constexpr int32_t TRANSLATE_SUCCESS = 0;
inline constexpr int32_t TRANSLATE_PARAM_ERROR = -50;

class KeyboardLayouts {
 public:
  virtual ~KeyboardLayouts() = default;
  static std::unique_ptr<KeyboardLayouts> create();

  // Each gives a new reference, or none when there is no such source.
  virtual std::optional<InputSourceRef> copy_current_keyboard_source() = 0;
  virtual std::optional<InputSourceRef> copy_current_keyboard_layout_source() = 0;
  virtual std::optional<InputSourceRef> copy_current_ascii_capable_layout_source() = 0;
  virtual void release(InputSourceRef source) = 0;

  // Whether the source carries key-layout data that `translate` can use.
  virtual bool has_key_layout(InputSourceRef source) = 0;
  virtual std::optional<std::string> source_id(InputSourceRef source) = 0;
  // The type of the keyboard the system reports.
  virtual uint32_t keyboard_type() = 0;
  // Translates one key with the source's key-layout data into at most `max_length` UTF-16
  // units. `dead_key_state` carries a pending dead key from one call to the next: a dead key
  // gives no text and sets it, the next key gives the composed text and clears it.
  [[nodiscard]] virtual int32_t translate(InputSourceRef source, uint16_t key_code, uint16_t action,
                                          uint32_t modifier_state, uint32_t keyboard_type,
                                          uint32_t options, uint32_t& dead_key_state,
                                          size_t max_length, std::u16string& out) = 0;
};

inline KeyboardLayouts& keyboard_layouts() { return ServiceSlot<KeyboardLayouts>::get(); }

}  // namespace hostos
