/*
 * Gives display-control messages their JSON form in both directions. Resolution passes one shared
 * field list to a visitor that either reads or writes, while DataControl goes through the
 * tagged-enum helpers.
 */
#include "src/ipc/control.h"

#include "libs/qel_common/src/json/values.h"
#include "src/ipc/tagged.h"

namespace libtessavar::ipc {

namespace control {
namespace {

// The fields in declared order, for both directions.
template <typename Self, typename Visit>
auto resolution_fields(Self& s, Visit visit) {
  using qel_common::json::field;
  // These names are the JSON keys, and both directions use them. A bound added to Resolution must
  // be listed here too, or it is neither read nor written.
  return visit(field("minx", s.minx), field("maxx", s.maxx), field("miny", s.miny),
               field("maxy", s.maxy));
}

}  // namespace

qel_common::Result<void> read_value(qel_common::json::Reader& r, Resolution& out) {
  return resolution_fields(
      out, [&r](auto... fields) { return qel_common::json::read_fields(r, fields...); });
}

void write_value(qel_common::json::Writer& w, const Resolution& value) {
  resolution_fields(value, [&w](auto... fields) { qel_common::json::write_fields(w, fields...); });
}

}  // namespace control

qel_common::Result<void> read_value(qel_common::json::Reader& r, DataControl& out) {
  return read_tagged(r, out, "DataControl");
}
void write_value(qel_common::json::Writer& w, const DataControl& value) { write_tagged(w, value); }

}  // namespace libtessavar::ipc
