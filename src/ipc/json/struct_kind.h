// Struct kinds of the tagged message families (tagged.h) that list their fields once, for
// reading and writing alike. A kind declares, beside its `TAG` and its members,
//
//   template <typename Self>
//   static auto fields(Self& self) {
//     return std::tuple{json::field("id", self.id), json::field("path", self.path)};
//   }
//
// with the fields in declared order, and the family's namespace forwards its `read_value` and
// `write_value` for such kinds to the two functions below. Used by `FS` and the file-job kinds.
#pragma once

#include <fmt/format.h>

#include <string_view>
#include <tuple>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/values.h"
#include "libs/qel_common/src/json/writer.h"

namespace libtessavar::ipc {

template <typename K>
concept StructKind = requires(K& kind) {
  K::fields(kind);
};

// An object holding every field exactly once, in any order; other members are skipped. An
// array or any other value is refused as "struct variant <enum_name>::<TAG>".
template <StructKind K>
[[nodiscard]] qel_common::Result<void> read_struct_kind(qel_common::json::Reader& r, K& kind,
                                                        std::string_view enum_name) {
  auto type = r.peek();
  if (!type) return type.error();
  if (*type != qel_common::json::Type::Object) {
    return qel_common::Error(
        fmt::format("invalid type, expected struct variant {}::{}", enum_name, K::TAG));
  }
  return std::apply([&](auto... fields) { return qel_common::json::read_fields(r, fields...); },
                    K::fields(kind));
}

// An object of the fields in declared order.
template <StructKind K>
void write_struct_kind(qel_common::json::Writer& w, const K& kind) {
  std::apply([&](auto... fields) { qel_common::json::write_fields(w, fields...); },
             K::fields(kind));
}

}  // namespace libtessavar::ipc
