/*
 * Reads one value of a fixed type through the matching `Reader` call and passes the reader's error
 * on; `out` is assigned only after the read has succeeded. The error makers serve the templates in
 * the header.
 */
#include "libs/qel_common/src/json/values.h"

namespace qel_common::json {

namespace detail {
Error length_error() { return Error("wrong number of elements"); }
Error missing_field_error() { return Error("missing field"); }
Error duplicate_field_error() { return Error("duplicate field"); }
}  // namespace detail

Result<void> read_value(Reader& r, bool& out) {
  auto value = r.read_bool();
  if (!value) return value.error();
  out = *value;
  return {};
}

Result<void> read_value(Reader& r, float& out) {
  auto value = r.read_f32();
  if (!value) return value.error();
  out = *value;
  return {};
}

Result<void> read_value(Reader& r, std::string& out) {
  auto value = r.read_string_view();
  if (!value) return value.error();
  // Copies the text, since the view is valid only until the next call on the reader.
  out.assign(*value);
  return {};
}

Result<void> read_value(Reader& r, std::vector<uint8_t>& out) {
  auto value = r.read_bytes();
  if (!value) return value.error();
  out = std::move(*value);
  return {};
}

Result<void> read_byte_buffer(Reader& r, std::vector<uint8_t>& out) {
  // `peek` consumes nothing, so either branch reads the whole value: "AB" and [65,66] give the
  // same two bytes.
  auto type = r.peek();
  if (!type) return type.error();
  if (*type != Type::String) return read_value(r, out);
  auto text = r.read_string_view();
  if (!text) return text.error();
  out.assign(text->begin(), text->end());
  return {};
}

}  // namespace qel_common::json
