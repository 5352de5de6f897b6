// The keyboard and mouse messages carried by the `Data` kinds `Keyboard`, `KeyboardResponse` and
// `Mouse`: tagged enums of the family in json/tagged.h, with keys and buttons in their own form
// (libs/tavolin/src/key_json.h). The product's other processes send them; this service reads
// them and acts on none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"
#include "libs/tavolin/src/key.h"

namespace libtessavar::ipc {

// The kinds of `DataKeyboard`, in declaration order.
namespace keyboard {
struct Sequence {
  static constexpr std::string_view TAG = "Sequence";
  std::string value;
  friend bool operator==(const Sequence&, const Sequence&) = default;
};
struct KeyDown {
  static constexpr std::string_view TAG = "KeyDown";
  tavolin::Key value;
  friend bool operator==(const KeyDown&, const KeyDown&) = default;
};
struct KeyUp {
  static constexpr std::string_view TAG = "KeyUp";
  tavolin::Key value;
  friend bool operator==(const KeyUp&, const KeyUp&) = default;
};
struct KeyClick {
  static constexpr std::string_view TAG = "KeyClick";
  tavolin::Key value;
  friend bool operator==(const KeyClick&, const KeyClick&) = default;
};
// Asks whether the key is down; the answer is `keyboard_response::GetKeyState`.
struct GetKeyState {
  static constexpr std::string_view TAG = "GetKeyState";
  tavolin::Key value;
  friend bool operator==(const GetKeyState&, const GetKeyState&) = default;
};
}  // namespace keyboard

struct DataKeyboard : std::variant<keyboard::Sequence, keyboard::KeyDown, keyboard::KeyUp,
                                   keyboard::KeyClick, keyboard::GetKeyState> {
  using variant::variant;
};

namespace keyboard_response {
struct GetKeyState {
  static constexpr std::string_view TAG = "GetKeyState";
  bool value = false;
  friend bool operator==(const GetKeyState&, const GetKeyState&) = default;
};
}  // namespace keyboard_response

struct DataKeyboardResponse : std::variant<keyboard_response::GetKeyState> {
  using variant::variant;
};

// The kinds of `DataMouse`, in declaration order. MoveTo and MoveRelative carry (x, y).
namespace mouse {
struct MoveTo {
  static constexpr std::string_view TAG = "MoveTo";
  std::pair<int32_t, int32_t> value;
  friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
struct MoveRelative {
  static constexpr std::string_view TAG = "MoveRelative";
  std::pair<int32_t, int32_t> value;
  friend bool operator==(const MoveRelative&, const MoveRelative&) = default;
};
struct Down {
  static constexpr std::string_view TAG = "Down";
  tavolin::MouseButton value{};
  friend bool operator==(const Down&, const Down&) = default;
};
struct Up {
  static constexpr std::string_view TAG = "Up";
  tavolin::MouseButton value{};
  friend bool operator==(const Up&, const Up&) = default;
};
struct Click {
  static constexpr std::string_view TAG = "Click";
  tavolin::MouseButton value{};
  friend bool operator==(const Click&, const Click&) = default;
};
struct ScrollX {
  static constexpr std::string_view TAG = "ScrollX";
  int32_t value = 0;
  friend bool operator==(const ScrollX&, const ScrollX&) = default;
};
struct ScrollY {
  static constexpr std::string_view TAG = "ScrollY";
  int32_t value = 0;
  friend bool operator==(const ScrollY&, const ScrollY&) = default;
};
struct Refresh {
  static constexpr std::string_view TAG = "Refresh";
  friend bool operator==(const Refresh&, const Refresh&) = default;
};
}  // namespace mouse

struct DataMouse : std::variant<mouse::MoveTo, mouse::MoveRelative, mouse::Down, mouse::Up,
                                mouse::Click, mouse::ScrollX, mouse::ScrollY, mouse::Refresh> {
  using variant::variant;
};

[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, DataKeyboard& out);
void write_value(qel_common::json::Writer& w, const DataKeyboard& value);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r,
                                                  DataKeyboardResponse& out);
void write_value(qel_common::json::Writer& w, const DataKeyboardResponse& value);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, DataMouse& out);
void write_value(qel_common::json::Writer& w, const DataMouse& value);

}  // namespace libtessavar::ipc
