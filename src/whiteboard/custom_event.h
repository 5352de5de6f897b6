// The whiteboard event `CustomEvent`, carried with a text by the `Data` kind `Whiteboard`: a
// pointer report (`Cursor`) or a request to clear or close the board. A tagged enum of the
// family in src/ipc/json/tagged.h; the pointer record writes a tag of its own inside itself. The
// product's other processes send it; this service reads it and acts on none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace libtessavar::whiteboard {

struct Cursor {
  float x = 0;
  float y = 0;
  uint32_t argb = 0;  // alpha, red, green and blue in one number
  int32_t btns = 0;   // the pointer's button state
  std::string text;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// An object {"t":"Cursor","x":..,"y":..,"argb":..,"btns":..,"text":..}. A coordinate that is
// not finite is written as null, which no reader accepts: such an event cannot be delivered.
void write_value(qel_common::json::Writer& w, const Cursor& value);
// An object with each of the five fields exactly once, any "t" in it skipped whatever it holds,
// or an array of exactly the five values in field order. x and y take any number as the
// nearest float.
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, Cursor& out);

// The kinds of `CustomEvent`, in declaration order.
namespace custom_event {
struct Cursor {
  static constexpr std::string_view TAG = "Cursor";
  whiteboard::Cursor value;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};
struct Clear {
  static constexpr std::string_view TAG = "Clear";
  friend bool operator==(const Clear&, const Clear&) = default;
};
struct Exit {
  static constexpr std::string_view TAG = "Exit";
  friend bool operator==(const Exit&, const Exit&) = default;
};
}  // namespace custom_event

struct CustomEvent : std::variant<custom_event::Cursor, custom_event::Clear, custom_event::Exit> {
  using variant::variant;
};

[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, CustomEvent& out);
void write_value(qel_common::json::Writer& w, const CustomEvent& value);

}  // namespace libtessavar::whiteboard
