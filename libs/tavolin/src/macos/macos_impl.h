// The macOS input simulator: turns a key into a virtual key code (for layout characters through
// the current keyboard layout) and posts keyboard events marked as injected by this system, so
// that the privacy-mode input block lets them through. One per process, owned by the input
// service, which serialises every use behind its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "libs/hostos/events.h"
#include "libs/tavolin/src/key.h"

namespace tavolin::macos::macos_impl {

// The event source user data that marks events the system posted itself.
inline constexpr int64_t SELF_INJECTED_EVENT_MARK = 100;
// A key with no virtual key code.
inline constexpr uint16_t NO_KEY_CODE = 0xFFFF;

// Not thread-safe: one caller at a time.
class Tavolin {
 public:
  // Reads the system's double-click interval (the process ends if the framework raises) and
  // makes the event source for the combined session state.
  Tavolin();

  // Layout keys go through the current keyboard layout, Raw keys give their own code, the
  // others a fixed code or NO_KEY_CODE.
  uint16_t key_to_keycode(const Key& key);
  // The key that types `c` under the current keyboard layout, else under the US layout. The
  // first use of a layout builds its map, which is then kept for that layout's id for good.
  uint16_t map_key_board(char32_t c);
  // The key that types `c` unshifted under the US layout, or NO_KEY_CODE.
  static uint16_t map_key_board_en(char32_t c);

  // Puts `flags` on the event unless `ignore_flags` (for key code 103 only non-zero flags),
  // marks it with SELF_INJECTED_EVENT_MARK and posts it at the HID location.
  static void post(uint64_t flags, bool ignore_flags, hostos::Event event, uint16_t key_code);

  // Null when the source could not be made.
  const std::shared_ptr<const hostos::EventSource>& event_source() const { return event_source_; }
  uint64_t flags() const { return flags_; }
  bool ignore_flags() const { return ignore_flags_; }
  uint32_t double_click_interval_ms() const { return double_click_interval_ms_; }

 private:
  using KeyboardMap = std::unordered_map<char32_t, uint16_t>;

  std::shared_ptr<const hostos::EventSource> event_source_;
  // By input source id; a map once built is never rebuilt, even if its layout changes.
  std::unordered_map<std::string, KeyboardMap> keyboard_maps_;
  uint64_t flags_ = 0;
  bool ignore_flags_ = false;
  uint32_t double_click_interval_ms_ = 500;
};

}  // namespace tavolin::macos::macos_impl
