#include "src/ipc/config_json.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "libs/qel_common/src/json/values.h"

namespace qel_common::config {
namespace {

using json::Reader;
using json::Type;
using json::Writer;

// The fields of each record in declared order, for both directions. `R` is the record or a
// const record.
template <typename R>
auto config_fields(R& c) {
  return std::tuple{json::field("id", c.id),
                    json::field("enc_id", c.enc_id),
                    json::field("password", c.password),
                    json::field("salt", c.salt),
                    json::field("key_pair", c.key_pair),
                    json::field("key_confirmed", c.key_confirmed),
                    json::field("keys_confirmed", c.keys_confirmed)};
}

template <typename R>
auto config2_fields(R& c) {
  return std::tuple{json::field("rendezvous_server", c.rendezvous_server),
                    json::field("nat_type", c.nat_type),
                    json::field("serial", c.serial),
                    json::field("unlock_pin", c.unlock_pin),
                    json::field("trusted_devices", c.trusted_devices),
                    json::field("socks", c.socks),
                    json::field("options", c.options)};
}

template <typename R>
auto socks5_server_fields(R& s) {
  return std::tuple{json::field("proxy", s.proxy), json::field("username", s.username),
                    json::field("password", s.password)};
}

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

template <typename T>
Result<void> read_field(Reader& r, std::map<std::string, T>& out) {
  return read_or_default(r, Type::Object, [&] { return json::read_value(r, out); });
}

// null is no proxy setting, an object or array a record; there is no default to fall back on.
Result<void> read_field(Reader& r, std::optional<Socks5Server>& out) {
  return json::read_value(r, out);
}

template <typename... T>
Result<void> read_field_at(Reader& r, size_t index, json::Field<T>... fields) {
  Result<void> status;
  size_t at = 0;
  (void)((at++ == index ? (status = read_field(r, *fields.value), true) : false) || ...);
  return status;
}

template <typename... T>
Result<void> read_record_array(Reader& r, json::Field<T>... fields) {
  if (auto ok = r.begin_array(); !ok) return ok;
  for (size_t index = 0;; ++index) {
    auto more = r.next_element();
    if (!more) return more.error();
    if (!*more) return {};
    if (index == sizeof...(T)) return Error("more elements than the record has fields");
    if (auto ok = read_field_at(r, index, fields...); !ok) return ok;
  }
}

template <typename... T>
Result<void> read_record_object(Reader& r, json::Field<T>... fields) {
  constexpr size_t COUNT = sizeof...(T);
  const std::array<std::string_view, COUNT> names{fields.name...};
  if (auto ok = r.begin_object(); !ok) return ok;
  uint32_t seen = 0;
  std::string_view name;
  while (true) {
    auto more = r.next_member(name);
    if (!more) return more.error();
    if (!*more) return {};
    size_t index = 0;
    while (index < COUNT && names[index] != name) ++index;
    if (index == COUNT) {
      if (auto ok = r.skip_value(); !ok) return ok;
      continue;
    }
    if (seen & (uint32_t{1} << index)) return Error("duplicate field");
    seen |= uint32_t{1} << index;
    if (auto ok = read_field_at(r, index, fields...); !ok) return ok;
  }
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

}  // namespace

Result<void> read_value(Reader& r, Config& out) { return read_record(r, config_fields(out)); }

Result<void> read_value(Reader& r, Config2& out) { return read_record(r, config2_fields(out)); }

Result<void> read_value(Reader& r, Socks5Server& out) {
  return read_record(r, socks5_server_fields(out));
}

void write_value(Writer& w, const Config& value) {
  std::apply(
      [&](auto id, auto... rest) {
        if (value.id.empty()) {
          json::write_fields(w, rest...);
        } else {
          json::write_fields(w, id, rest...);
        }
      },
      config_fields(value));
}

void write_value(Writer& w, const Config2& value) {
  std::apply([&](auto... f) { json::write_fields(w, f...); }, config2_fields(value));
}

void write_value(Writer& w, const Socks5Server& value) {
  std::apply([&](auto... f) { json::write_fields(w, f...); }, socks5_server_fields(value));
}

}  // namespace qel_common::config
