#include "src/ipc/json/config_json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "libs/qel_common/src/config/record_fields.h"
#include "libs/qel_common/src/json/values.h"

namespace qel_common::config {
namespace {

using json::Reader;
using json::Type;
using json::Writer;

// Reads the value with `read` when it is of the `wanted` JSON type; any other scalar is skipped
// and leaves the field at its default. An array or object of the wrong kind is refused.
template <typename Read>
Result<void> read_or_default(Reader& r, Type wanted, Read&& read) {
  auto type = r.peek();
  if (!type) return type.error();
  if (*type == wanted) return read();
  if (*type == Type::Array || *type == Type::Object) {
    return Error("an array or object of the wrong kind in a record field");
  }
  return r.skip_value();
}

Result<void> read_field(Reader& r, std::string& out) {
  return read_or_default(r, Type::String, [&] { return json::read_value(r, out); });
}

Result<void> read_field(Reader& r, bool& out) {
  return read_or_default(r, Type::Bool, [&] { return json::read_value(r, out); });
}

// A fraction, an exponent or a value outside the i32 range gives 0 as well. The number is
// taken whole first, so that trying it as an integer cannot leave the reader astray.
Result<void> read_field(Reader& r, int32_t& out) {
  return read_or_default(r, Type::Number, [&]() -> Result<void> {
    auto number = r.capture_value();
    if (!number) return number.error();
    Reader lexeme(*number);
    auto value = lexeme.read_integer<int32_t>();
    out = value ? *value : 0;
    return {};
  });
}

Result<void> read_field(Reader& r, KeyPair& out) {
  return read_or_default(r, Type::Array, [&] { return json::read_value(r, out); });
}

Result<void> read_field(Reader& r, std::map<std::string, bool>& out) {
  return read_or_default(r, Type::Object, [&] { return json::read_value(r, out); });
}

Result<void> read_field(Reader& r, OptionMap& out) {
  return read_or_default(r, Type::Object, [&] { return read_value(r, out); });
}

// null is no proxy setting, an object or array a record; there is no default to fall back on.
Result<void> read_field(Reader& r, std::optional<Socks5Server>& out) {
  return json::read_value(r, out);
}

// Reads a value of any field's type by `read_field`, with the repairs and refusals above.
auto read_leniently(Reader& r) {
  return [&r](auto& value) { return read_field(r, value); };
}

template <typename... T>
Result<void> read_record_array(Reader& r, json::Field<T>... fields) {
  if (auto ok = r.begin_array(); !ok) return ok;
  for (size_t index = 0;; ++index) {
    auto more = r.next_element();
    if (!more) return more.error();
    if (!*more) return {};
    if (index == sizeof...(T)) return Error("more elements than the record has fields");
    if (auto ok = json::read_field_at(index, read_leniently(r), fields...); !ok) return ok;
  }
}

template <typename... T>
Result<void> read_record_object(Reader& r, json::Field<T>... fields) {
  auto seen = json::read_named_fields(r, read_leniently(r), fields...);
  if (!seen) return seen.error();
  return {};
}

// Fields missing from the object or the array's end keep the defaults they hold on entry.
template <typename Fields>
Result<void> read_record(Reader& r, Fields fields) {
  auto type = r.peek();
  if (!type) return type.error();
  if (*type == Type::Array) {
    return std::apply([&](auto... f) { return read_record_array(r, f...); }, fields);
  }
  if (*type == Type::Object) {
    return std::apply([&](auto... f) { return read_record_object(r, f...); }, fields);
  }
  return Error("record expected");
}

// Fields in declared order, `Config`'s id only when not empty.
template <typename Record>
void write_record(Writer& w, const Record& record) {
  std::apply([&](auto... f) { json::write_fields(w, f...); }, record_fields(record));
}

}  // namespace

Result<void> read_value(Reader& r, Config& out) { return read_record(r, record_fields(out)); }

Result<void> read_value(Reader& r, Config2& out) { return read_record(r, record_fields(out)); }

Result<void> read_value(Reader& r, Socks5Server& out) { return read_record(r, record_fields(out)); }

Result<void> read_value(Reader& r, OptionMap& out) {
  OptionMap::Builder options;
  auto read = r.read_text_members(
      [&](std::string_view key, std::string_view value) { options.add(key, value); });
  if (!read) return read;
  out = std::move(options).finish();
  return {};
}

void write_value(Writer& w, const Config& value) { write_record(w, value); }

void write_value(Writer& w, const Config2& value) { write_record(w, value); }

void write_value(Writer& w, const Socks5Server& value) { write_record(w, value); }

void write_value(Writer& w, const OptionMap& value) {
  w.begin_object();
  for (auto [key, text] : value) {
    w.key(key);
    w.string(text);
  }
  w.end_object();
}

}  // namespace qel_common::config
