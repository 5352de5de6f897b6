// Reading and writing of whole values by their C++ type, on top of `Reader` and `Writer`: one
// overload pair per type, found by argument-dependent lookup, so that containers of any type
// with its own pair compose (std::optional<Socks5Server>, std::vector<ByteBuffer>, ...).
//
// To give a type of your own a JSON form, declare in the type's namespace
//
//   [[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader&, T& out);
//   void write_value(qel_common::json::Writer&, const T& value);
//
// `read_value` reads exactly one value into `out` (which holds a default value on entry) and
// fails on anything else; `write_value` appends exactly one value. Plain structures with named
// members can use `read_fields` and `write_fields` below.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace qel_common::json {

// Scalars: bool only from true/false, integers by `Reader::read_integer`, text only from a
// string, f32 from any number.
[[nodiscard]] Result<void> read_value(Reader& r, bool& out);
[[nodiscard]] Result<void> read_value(Reader& r, float& out);
[[nodiscard]] Result<void> read_value(Reader& r, std::string& out);
// Bytes: an array of integers 0 to 255 (a string is refused).
[[nodiscard]] Result<void> read_value(Reader& r, std::vector<uint8_t>& out);
// A byte buffer: bytes, or a string whose UTF-8 bytes (its escapes resolved) become the buffer.
[[nodiscard]] Result<void> read_byte_buffer(Reader& r, std::vector<uint8_t>& out);
template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    [[nodiscard]] Result<void> read_value(Reader& r, T& out) {
  auto value = r.read_integer<T>();
  if (!value) return value.error();
  out = *value;
  return {};
}

inline void write_value(Writer& w, bool value) { w.boolean(value); }
inline void write_value(Writer& w, float value) { w.f32(value); }
inline void write_value(Writer& w, std::string_view value) { w.string(value); }
inline void write_value(Writer& w, const std::string& value) { w.string(value); }
inline void write_value(Writer& w, const std::vector<uint8_t>& value) { w.bytes(value); }
template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void write_value(Writer& w, T value) {
  w.integer(value);
}

// Optional: null is nothing, anything else is the value.
template <typename T>
[[nodiscard]] Result<void> read_value(Reader& r, std::optional<T>& out);
template <typename T>
void write_value(Writer& w, const std::optional<T>& value);

// List: an array of any length.
template <typename T>
[[nodiscard]] Result<void> read_value(Reader& r, std::vector<T>& out);
template <typename T>
void write_value(Writer& w, const std::vector<T>& value);

// Map from text: an object; when a key repeats, the last value wins. Written in the map's order.
template <typename T>
[[nodiscard]] Result<void> read_value(Reader& r, std::map<std::string, T>& out);
template <typename T>
void write_value(Writer& w, const std::map<std::string, T>& value);

// Pair and tuple: an array of exactly their number of elements.
template <typename A, typename B>
[[nodiscard]] Result<void> read_value(Reader& r, std::pair<A, B>& out);
template <typename A, typename B>
void write_value(Writer& w, const std::pair<A, B>& value);
template <typename... T>
[[nodiscard]] Result<void> read_value(Reader& r, std::tuple<T...>& out);
template <typename... T>
void write_value(Writer& w, const std::tuple<T...>& value);

// What a field's value asks of the forms written from it, as a set of bits.
enum FieldFlags : unsigned {
  // Left out where it is empty (a text, a map): it then reads back as its default.
  OMIT_WHEN_EMPTY = 1,
  // A secret: written where the record is stored or sent, never where it is described.
  SECRET = 2,
};

// A named member of a structure, for `read_fields` and `write_fields`. `value` must outlive it;
// `name` is our own code's, ASCII that needs no escape, and is written as it stands.
template <typename T>
struct Field {
  std::string_view name;
  T* value;
  unsigned flags = 0;

  // False when the field is left out of the forms written, by OMIT_WHEN_EMPTY.
  bool written() const {
    if constexpr (requires { value->empty(); }) {
      return !(flags & OMIT_WHEN_EMPTY) || !value->empty();
    } else {
      return true;
    }
  }
};
template <typename T>
Field<T> field(std::string_view name, T& value, unsigned flags = 0) {
  return {name, &value, flags};
}

// Reads an object holding each of the fields exactly once, in any order; members with other
// names are skipped. A missing or repeated field is an error, and so is any other JSON type.
template <typename... T>
[[nodiscard]] Result<void> read_fields(Reader& r, Field<T>... fields);
// The member loop under `read_fields`, for structures with rules of their own: reads an object
// whose members named like a field are read by `read(value)` (for any field's type), at most
// once each, in any order; other members are skipped. Gives the fields read, bit i for the i-th.
template <typename Read, typename... T>
[[nodiscard]] Result<uint64_t> read_named_fields(Reader& r, Read&& read, Field<T>... fields);
// `read(value)` for the value of the field at `index` (less than the number of fields).
template <typename Read, typename First, typename... Rest>
[[nodiscard]] Result<void> read_field_at(size_t index, Read&& read, Field<First> first,
                                         Field<Rest>... rest);
// Writes an object of the fields in the order given, but those that are not `written()`.
template <typename... T>
void write_fields(Writer& w, Field<T>... fields);

// Reads the elements of an array of exactly as many elements as `values`, in order.
template <typename... T>
[[nodiscard]] Result<void> read_elements(Reader& r, T&... values);
// As `read_elements`, but the array may also end early: values without an element keep what
// they hold. More elements than `values` is an error.
template <typename... T>
[[nodiscard]] Result<void> read_leading_elements(Reader& r, T&... values);
template <typename... T>
void write_elements(Writer& w, const T&... values);

// ---------------------------------------------------------------------------------------------

namespace detail {
Error length_error();
Error missing_field_error();
Error duplicate_field_error();
}  // namespace detail

template <typename T>
Result<void> read_value(Reader& r, std::optional<T>& out) {
  auto null = r.take_null();
  if (!null) return null.error();
  if (*null) {
    out.reset();
    return {};
  }
  return read_value(r, out.emplace());
}

template <typename T>
void write_value(Writer& w, const std::optional<T>& value) {
  if (value) {
    write_value(w, *value);
  } else {
    w.null();
  }
}

template <typename T>
Result<void> read_value(Reader& r, std::vector<T>& out) {
  if (auto ok = r.begin_array(); !ok) return ok;
  out.clear();
  while (true) {
    auto more = r.next_element();
    if (!more) return more.error();
    if (!*more) return {};
    if (auto ok = read_value(r, out.emplace_back()); !ok) return ok;
  }
}

template <typename T>
void write_value(Writer& w, const std::vector<T>& value) {
  w.begin_array();
  for (const T& element : value) write_value(w, element);
  w.end_array();
}

template <typename T>
Result<void> read_value(Reader& r, std::map<std::string, T>& out) {
  if (auto ok = r.begin_object(); !ok) return ok;
  out.clear();
  std::string_view name;
  while (true) {
    auto more = r.next_member(name);
    if (!more) return more.error();
    if (!*more) return {};
    // Our writers give keys in ascending order, so the end is the place to try first.
    size_t before = out.size();
    auto slot = out.emplace_hint(out.end(), std::string(name), T{});
    if (out.size() == before) slot->second = T{};  // a repeated key: the later value wins
    if (auto ok = read_value(r, slot->second); !ok) return ok;
  }
}

template <typename T>
void write_value(Writer& w, const std::map<std::string, T>& value) {
  w.begin_object();
  for (const auto& [key, element] : value) {
    w.key(key);
    write_value(w, element);
  }
  w.end_object();
}

namespace detail {
// The elements of an array into `values`, in order; with `may_end_early` the array may hold
// fewer, and the values after its last element keep what they hold.
template <typename... T>
Result<void> read_array_elements(Reader& r, bool may_end_early, T&... values) {
  if (auto ok = r.begin_array(); !ok) return ok;
  Result<void> status;
  bool ended = false;
  auto one = [&](auto& value) {
    auto more = r.next_element();
    if (!more) {
      status = more.error();
    } else if (!*more) {
      ended = true;
      if (!may_end_early) status = length_error();
    } else {
      status = read_value(r, value);
    }
    return status.has_value() && !ended;
  };
  if (!(one(values) && ...)) return status;
  auto more = r.next_element();
  if (!more) return more.error();
  if (*more) return length_error();
  return {};
}
}  // namespace detail

template <typename... T>
Result<void> read_elements(Reader& r, T&... values) {
  return detail::read_array_elements(r, false, values...);
}

template <typename... T>
Result<void> read_leading_elements(Reader& r, T&... values) {
  return detail::read_array_elements(r, true, values...);
}

template <typename... T>
void write_elements(Writer& w, const T&... values) {
  w.begin_array();
  (write_value(w, values), ...);
  w.end_array();
}

template <typename A, typename B>
Result<void> read_value(Reader& r, std::pair<A, B>& out) {
  return read_elements(r, out.first, out.second);
}

template <typename A, typename B>
void write_value(Writer& w, const std::pair<A, B>& value) {
  write_elements(w, value.first, value.second);
}

template <typename... T>
Result<void> read_value(Reader& r, std::tuple<T...>& out) {
  return std::apply([&](auto&... values) { return read_elements(r, values...); }, out);
}

template <typename... T>
void write_value(Writer& w, const std::tuple<T...>& value) {
  std::apply([&](const auto&... values) { write_elements(w, values...); }, value);
}

// Each step returns the read's own result, so that it is built where the caller wants it
// rather than assigned there.
template <typename Read, typename First, typename... Rest>
Result<void> read_field_at(size_t index, Read&& read, Field<First> first, Field<Rest>... rest) {
  if constexpr (sizeof...(Rest) == 0) {
    return read(*first.value);
  } else {
    if (index == 0) return read(*first.value);
    return read_field_at(index - 1, read, rest...);
  }
}

template <typename Read, typename... T>
Result<uint64_t> read_named_fields(Reader& r, Read&& read, Field<T>... fields) {
  constexpr size_t COUNT = sizeof...(T);
  static_assert(COUNT <= 64, "a structure of more than 64 fields");
  const std::array<std::string_view, COUNT> names{fields.name...};
  if (auto ok = r.begin_object(); !ok) return ok.error();
  uint64_t seen = 0;
  std::string_view name;
  while (true) {
    auto more = r.next_member(name);
    if (!more) return more.error();
    if (!*more) return seen;
    const size_t index = static_cast<size_t>(std::ranges::find(names, name) - names.begin());
    if (index == COUNT) {
      if (auto ok = r.skip_value(); !ok) return ok.error();
      continue;
    }
    if (seen & (uint64_t{1} << index)) return detail::duplicate_field_error();
    seen |= uint64_t{1} << index;
    if (auto ok = read_field_at(index, read, fields...); !ok) return ok.error();
  }
}

template <typename... T>
Result<void> read_fields(Reader& r, Field<T>... fields) {
  constexpr size_t COUNT = sizeof...(T);
  auto seen = read_named_fields(
      r, [&r](auto& value) { return read_value(r, value); }, fields...);
  if (!seen) return seen.error();
  constexpr uint64_t ALL = COUNT == 64 ? ~uint64_t{0} : (uint64_t{1} << COUNT) - 1;
  if (*seen != ALL) return detail::missing_field_error();
  return {};
}

template <typename... T>
void write_fields(Writer& w, Field<T>... fields) {
  w.begin_object();
  auto write = [&w](const auto& field) {
    if (!field.written()) return;
    w.plain_key(field.name);
    write_value(w, *field.value);
  };
  (write(fields), ...);
  w.end_object();
}

}  // namespace qel_common::json
