/*
 * Builds the native event for one input event and returns it without posting it. The event's type
 * picks the path: keys are first turned into a code, buttons first need the pointer's location,
 * and moves and scrolls are made directly. A step that yields nothing ends the conversion with
 * `SimulateError`. Releases of certain keys also have their flags trimmed.
 */
#include "libs/moskin/src/macos/simulate.h"

#include <limits>
#include <optional>
#include <utility>

#include "libs/moskin/src/keycodes/macos.h"

namespace moskin::macos::simulate {
namespace {

using moskin::InputKey;
using moskin::SimulateError;

// Joins several lambdas into one callable whose overloads `std::visit` picks from by type. There
// is no catch-all, so a new kind of input event does not compile until it gets its own lambda.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};

// A raw macOS key gives its code as it is, without the table; a raw key of another platform has no
// meaning here and gives none.
std::optional<uint16_t> native_code(const InputKey& key) {
  if (key.kind() == InputKey::RAW) {
    if (key.raw_key().kind != moskin::RAW_KEY_KIND_MACOS) return std::nullopt;
    return key.raw_key().code;
  }
  return keycodes::macos::code_from_key(key);
}

moskin::SimulateResult<hostos::Event> key_event(const hostos::EventSource* source,
                                                const InputKey& key, bool down) {
  std::optional<uint16_t> code = native_code(key);
  if (!code) return SimulateError{};
  std::optional<hostos::Event> event = hostos::events().create_keyboard_event(source, *code, down);
  if (!event) return SimulateError{};
  // Only releases are trimmed; a press keeps the flags it was created with.
  if (!down) return workaround_fn(std::move(*event), *code);
  return std::move(*event);
}

moskin::SimulateResult<hostos::Event> button_event(const hostos::EventSource* source,
                                                   moskin::Button button, bool down) {
  hostos::EventType type;
  hostos::MouseButton native;
  switch (button) {
    case moskin::Button::Left:
      type = down ? hostos::EventType::LeftMouseDown : hostos::EventType::LeftMouseUp;
      native = hostos::MouseButton::Left;
      break;
    case moskin::Button::Right:
      type = down ? hostos::EventType::RightMouseDown : hostos::EventType::RightMouseUp;
      native = hostos::MouseButton::Right;
      break;
    // Returning here also means that `type` and `native` are set on every path that goes on.
    default:
      return SimulateError{};
  }
  // The pointer's location as the hardware sees it, not as the given source last left it.
  auto hid_source = hostos::events().create_source(hostos::EventSourceState::HidSystem);
  std::optional<hostos::Event> here = hostos::events().create_event(hid_source.get());
  if (!here) return SimulateError{};
  // The new event belongs to the caller's source; the one made above served only to find the
  // location.
  std::optional<hostos::Event> event =
      hostos::events().create_mouse_event(source, type, here->location, native);
  if (!event) return SimulateError{};
  return std::move(*event);
}

// Must be asked before narrowing: 2147483648 cast to 32 bits would become -2147483648 and scroll
// the other way.
bool fits_32_bits(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

moskin::SimulateResult<hostos::Event> convert_native_with_source(
    const moskin::InputEvent& event, std::shared_ptr<const hostos::EventSource> source) {
  // The shared pointer parameter keeps the source alive for the whole call, so the helpers can
  // work with a bare pointer.
  const hostos::EventSource* from = source.get();
  auto as_result = [](std::optional<hostos::Event> made) -> moskin::SimulateResult<hostos::Event> {
    if (!made) return SimulateError{};
    return std::move(*made);
  };
  return std::visit(
      Overloaded{
          [&](const moskin::KeyDown& e) { return key_event(from, e.key, true); },
          [&](const moskin::KeyUp& e) { return key_event(from, e.key, false); },
          [&](const moskin::ButtonDown& e) { return button_event(from, e.button, true); },
          [&](const moskin::ButtonUp& e) { return button_event(from, e.button, false); },
          [&](const moskin::MoveTo& e) {
            return as_result(hostos::events().create_mouse_event(
                from, hostos::EventType::MouseMoved, {e.x, e.y}, hostos::MouseButton::Left));
          },
          [&](const moskin::Wheel& e) -> moskin::SimulateResult<hostos::Event> {
            if (!fits_32_bits(e.horizontal) || !fits_32_bits(e.vertical)) return SimulateError{};
            // The vertical distance goes first, the reverse of the order in the check above;
            // swapping the two would turn the scroll by 90 degrees.
            return as_result(hostos::events().create_scroll_event(
                from, hostos::ScrollUnit::Pixel, 2, static_cast<int32_t>(e.vertical),
                static_cast<int32_t>(e.horizontal)));
          },
      },
      event);
}

// Clears flag bits according to the key code. With flags 0xA00100, code 96 leaves 0x200100, while
// code 123 leaves 0x000100.
hostos::Event workaround_fn(hostos::Event event, uint16_t key_code) {
  uint64_t mask;
  // clang-format off
  switch (key_code) {
    case 64: case 71: case 79: case 80: case 96: case 97: case 98: case 99: case 100: case 101:
    case 103: case 105: case 106: case 107: case 109: case 111: case 113: case 115: case 116:
    case 117: case 118: case 119: case 120: case 121: case 122: case 129: case 130: case 131:
    case 144: case 145:
      mask = 0x7F0100;
      break;
    case 114:
      // Differs from the mask above by also clearing 0x400000.
      mask = 0x3F0100;
      break;
    case 123: case 124: case 125: case 126:
      // Clears 0x200000 but, unlike the mask for 114, keeps 0x400000.
      mask = 0x5F0100;
      break;
    default:
      // Codes not listed keep all their flags; `mask` has no value on this path, so it must not
      // reach the line that applies it.
      return event;
  }
  // clang-format on
  event.flags &= mask;
  return event;
}

}  // namespace moskin::macos::simulate
