/*
 * Converts whiteboard events to and from JSON. The event's kind is handled by the shared
 * tagged-enum helpers, while the pointer record is handled here from a single field list used for
 * writing and for both forms of reading.
 */
#include "src/whiteboard/custom_event.h"

#include "libs/qel_common/src/json/values.h"
#include "src/ipc/json/tagged.h"

namespace libtessavar::whiteboard {
namespace {

using qel_common::Result;
using qel_common::json::field;
using qel_common::json::Reader;
using qel_common::json::Writer;

// The record's fields in declared order, for every direction.
template <typename Self, typename Visit>
auto cursor_fields(Self& s, Visit visit) {
  // This order is the written order and also fixes the positions in the array form, so reordering
  // changes the format.
  return visit(field("x", s.x), field("y", s.y), field("argb", s.argb), field("btns", s.btns),
               field("text", s.text));
}

}  // namespace

void write_value(Writer& w, const Cursor& value) {
  cursor_fields(value, [&w](auto... fields) {
    // A named local, so that it lives until the fields have been written.
    std::string_view tag = "Cursor";
    qel_common::json::write_fields(w, field("t", tag), fields...);
  });
}

Result<void> read_value(Reader& r, Cursor& out) {
  auto type = r.peek();
  if (!type) return type.error();
  if (*type == qel_common::json::Type::Array) {
    // Passes the bare values without their names, since an array is matched by position.
    return cursor_fields(
        out, [&r](auto... fields) { return qel_common::json::read_elements(r, *fields.value...); });
  }
  return cursor_fields(
      out, [&r](auto... fields) { return qel_common::json::read_fields(r, fields...); });
}

Result<void> read_value(Reader& r, CustomEvent& out) {
  return ipc::read_tagged(r, out, "CustomEvent");
}

void write_value(Writer& w, const CustomEvent& value) { ipc::write_tagged(w, value); }

}  // namespace libtessavar::whiteboard
