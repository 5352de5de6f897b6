// The input-event library's own event values: key and button presses, pointer moves and wheel
// turns, with the keys numbered independently of any platform. The platform conversions
// (keycodes/, macos/) turn them into platform key codes and events; the input service posts
// them for raw-key releases.
#pragma once

#include <boost/system/result.hpp>
#include <cstdint>
#include <string_view>
#include <variant>

namespace moskin::moskin {

// A key named by a platform's own code; `kind` says which platform's codes it holds.
struct RawKey {
  uint16_t kind = 0;
  uint16_t code = 0;
  friend constexpr auto operator<=>(const RawKey&, const RawKey&) = default;
};

// Raw keys of this kind carry a macOS virtual key code.
inline constexpr uint16_t RAW_KEY_KIND_MACOS = 4;

// A key: kinds 0 to 144 are named keys, 145 carries a numeric key code, 146 a raw key.
class InputKey {
 public:
  static constexpr uint8_t KEY_CODE = 145;
  static constexpr uint8_t RAW = 146;

  // `kind` is below KEY_CODE.
  static constexpr InputKey named(uint8_t kind) { return InputKey(kind, 0, {}); }
  static constexpr InputKey key_code(uint16_t code) { return InputKey(KEY_CODE, code, {}); }
  static constexpr InputKey raw(RawKey key) { return InputKey(RAW, 0, key); }

  constexpr uint8_t kind() const { return kind_; }
  // The code a KEY_CODE key carries, 0 for the other kinds.
  constexpr uint16_t carried_code() const { return code_; }
  // The raw key a RAW key carries.
  constexpr RawKey raw_key() const { return raw_; }

  friend constexpr bool operator==(const InputKey&, const InputKey&) = default;

 private:
  constexpr InputKey(uint8_t kind, uint16_t code, RawKey raw)
      : kind_(kind), code_(code), raw_(raw) {}

  uint8_t kind_;
  uint16_t code_;
  RawKey raw_;
};

// Only the first two can be simulated.
enum class Button : uint8_t { Left = 0, Right = 1, Middle = 2 };

struct KeyDown {
  InputKey key;
};
struct KeyUp {
  InputKey key;
};
struct ButtonDown {
  Button button;
};
struct ButtonUp {
  Button button;
};
struct MoveTo {
  double x;
  double y;
};
struct Wheel {
  int64_t horizontal;
  int64_t vertical;
};

using InputEvent = std::variant<KeyDown, KeyUp, ButtonDown, ButtonUp, MoveTo, Wheel>;

// An event that cannot become a platform event.
struct SimulateError {
  std::string_view message() const { return "Could not simulate event"; }
};

// Lets `value()` on a failed conversion end the process instead of throwing.
[[noreturn]] void throw_exception_from_error(const SimulateError& error,
                                             const boost::source_location& location);

template <typename T>
using SimulateResult = boost::system::result<T, SimulateError>;

}  // namespace moskin::moskin
