// The display-control message `DataControl`, carried by the `Data` kind `Control`: a tagged
// enum of the family in json/tagged.h whose one kind bounds a coordinate range on both axes. The
// product's other processes send it; this service reads it and acts on none.
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>
#include <variant>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/values.h"
#include "libs/qel_common/src/json/writer.h"

namespace libtessavar::ipc {

namespace control {
// No rule ties the bounds together: a minimum above its maximum is carried as it is.
struct Resolution {
  static constexpr std::string_view TAG = "Resolution";
  int32_t minx = 0;
  int32_t maxx = 0;
  int32_t miny = 0;
  int32_t maxy = 0;
  template <typename Self>
  static auto fields(Self& s) {
    using qel_common::json::field;
    return std::tuple{field("minx", s.minx), field("maxx", s.maxx), field("miny", s.miny),
                      field("maxy", s.maxy)};
  }
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

// Struct content: an object of the four fields, each exactly once (json/struct_kind.h).
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, Resolution& out);
void write_value(qel_common::json::Writer& w, const Resolution& value);
}  // namespace control

struct DataControl : std::variant<control::Resolution> {
  using variant::variant;
};

[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, DataControl& out);
void write_value(qel_common::json::Writer& w, const DataControl& value);

}  // namespace libtessavar::ipc
