// The JSON form shared by the tagged enumerations of the local channel (`Data` and the enums it
// carries: `FS`, `DataKeyboard`, `DataMouse`, `PrivacyModeState`, `CustomEvent`, ...): an
// object {"t": name, "c": content}, or the array [name, content] on input. One reader and one
// writer here serve every such enum; a family only declares its kinds.
//
// Declaring a family: one struct per kind, in declaration order, each with its name as
// `static constexpr std::string_view TAG`, and a `std::variant` of them (or a struct deriving
// from one). The kind's shape follows from its members:
//   - no data member: a unit kind (no "c"; a "c" given on input must be null);
//   - a member named `value`: a newtype kind whose content is `value` (a tuple kind holds a
//     std::tuple/std::pair in `value`); when `value` is a std::optional, a missing "c" reads as
//     nothing;
//   - anything else: a struct kind whose content is the kind itself, read and written by
//     `read_value(Reader&, K&)` and `write_value(Writer&, const K&)` found by argument-dependent
//     lookup (`qel_common::json::read_fields`/`write_fields` make them one-liners).
// Content types are read and written by their own `read_value`/`write_value` (values.h).
//
//   struct Ping { static constexpr std::string_view TAG = "Ping"; };
//   struct AuthToken { static constexpr std::string_view TAG = "AuthToken"; std::string value; };
//   struct DataPortableService : std::variant<Ping, AuthToken, ...> { using variant::variant; };
//   Result<void> read_value(json::Reader& r, DataPortableService& out) {
//     return read_tagged(r, out);
//   }
//   void write_value(json::Writer& w, const DataPortableService& v) { write_tagged(w, v); }
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/values.h"

namespace libtessavar::ipc {

namespace tagged_detail {

template <typename... K>
std::variant<K...> variant_of(const std::variant<K...>&);
template <typename V>
using VariantOf = decltype(variant_of(std::declval<const V&>()));

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename K>
constexpr bool IS_UNIT = std::is_empty_v<K>;
template <typename K>
constexpr bool IS_NEWTYPE = requires(K k) {
  k.value;
};
template <typename K>
constexpr bool IS_OPTIONAL_NEWTYPE = [] {
  if constexpr (IS_NEWTYPE<K>) {
    return IsOptional<decltype(K::value)>::value;
  } else {
    return false;
  }
}();

template <typename K>
qel_common::Result<void> read_content(qel_common::json::Reader& r, K& kind) {
  using qel_common::json::read_value;
  if constexpr (IS_UNIT<K>) {
    return r.read_null();
  } else if constexpr (IS_NEWTYPE<K>) {
    return read_value(r, kind.value);
  } else {
    return read_value(r, kind);
  }
}

template <typename K>
void write_content(qel_common::json::Writer& w, const K& kind) {
  using qel_common::json::write_value;
  if constexpr (IS_NEWTYPE<K>) {
    write_value(w, kind.value);
  } else {
    write_value(w, kind);
  }
}

qel_common::Error tag_error(std::string_view enum_name);
qel_common::Error envelope_error(std::string_view enum_name);

// Per family: the kinds' names and, by position, how to read each one's content.
template <typename V>
struct Kinds {
  using Variant = VariantOf<V>;
  static constexpr size_t COUNT = std::variant_size_v<Variant>;
  using ReadContent = qel_common::Result<void> (*)(qel_common::json::Reader&, V&);

  template <size_t... I>
  static constexpr auto names(std::index_sequence<I...>) {
    return std::array<std::string_view, COUNT>{std::variant_alternative_t<I, Variant>::TAG...};
  }
  template <size_t... I>
  static constexpr auto readers(std::index_sequence<I...>) {
    return std::array<ReadContent, COUNT>{
        [](qel_common::json::Reader& r, V& out) -> qel_common::Result<void> {
          return read_content(r, out.template emplace<I>());
        }...};
  }
  // Sets `out` to the kind at `index` as read when its "c" is missing; false when "c" is
  // required.
  template <size_t... I>
  static constexpr auto absent_makers(std::index_sequence<I...>) {
    return std::array<bool (*)(V&), COUNT>{[](V& out) {
      using K = std::variant_alternative_t<I, Variant>;
      if constexpr (IS_UNIT<K> || IS_OPTIONAL_NEWTYPE<K>) {
        out.template emplace<I>();
        return true;
      } else {
        return false;
      }
    }...};
  }

  static constexpr auto NAMES = names(std::make_index_sequence<COUNT>());
  static constexpr auto READERS = readers(std::make_index_sequence<COUNT>());
  static constexpr auto ABSENT = absent_makers(std::make_index_sequence<COUNT>());

  static std::optional<size_t> find(std::string_view name) {
    for (size_t i = 0; i < COUNT; ++i) {
      if (NAMES[i] == name) return i;
    }
    return std::nullopt;
  }
};

template <typename V>
qel_common::Result<size_t> read_tag(qel_common::json::Reader& r, std::string_view enum_name) {
  auto name = r.read_string_view();
  if (!name) return name.error();
  auto index = Kinds<V>::find(*name);
  if (!index) return tag_error(enum_name);
  return *index;
}

template <typename V>
qel_common::Result<void> read_array_form(qel_common::json::Reader& r, V& out,
                                         std::string_view enum_name) {
  if (auto ok = r.begin_array(); !ok) return ok;
  auto more = r.next_element();
  if (!more) return more.error();
  if (!*more) return envelope_error(enum_name);
  auto index = read_tag<V>(r, enum_name);
  if (!index) return index.error();
  more = r.next_element();
  if (!more) return more.error();
  if (!*more) return envelope_error(enum_name);
  if (auto ok = Kinds<V>::READERS[*index](r, out); !ok) return ok;
  more = r.next_element();
  if (!more) return more.error();
  if (*more) return envelope_error(enum_name);
  return {};
}

template <typename V>
qel_common::Result<void> read_object_form(qel_common::json::Reader& r, V& out,
                                          std::string_view enum_name) {
  if (auto ok = r.begin_object(); !ok) return ok;
  std::optional<size_t> index;
  bool has_content = false;
  std::optional<qel_common::json::Captured> kept;  // "c" seen before "t"
  std::string_view name;
  while (true) {
    auto more = r.next_member(name);
    if (!more) return more.error();
    if (!*more) break;
    if (name == "t") {
      if (index) return envelope_error(enum_name);
      auto tag = read_tag<V>(r, enum_name);
      if (!tag) return tag.error();
      index = *tag;
      if (kept) {
        qel_common::json::Reader later(*kept);
        if (auto ok = Kinds<V>::READERS[*index](later, out); !ok) return ok;
      }
    } else if (name == "c") {
      if (has_content) return envelope_error(enum_name);
      has_content = true;
      if (index) {
        if (auto ok = Kinds<V>::READERS[*index](r, out); !ok) return ok;
      } else {
        auto captured = r.capture_value();
        if (!captured) return captured.error();
        kept = *captured;
      }
    } else if (auto ok = r.skip_value(); !ok) {
      return ok;
    }
  }
  if (!index) return envelope_error(enum_name);
  if (!has_content && !Kinds<V>::ABSENT[*index](out)) return envelope_error(enum_name);
  return {};
}

}  // namespace tagged_detail

// Reads one value of the family `V` in object or array form (see the header comment); the
// previous content of `out` is replaced. `enum_name` only names the enum in error texts.
template <typename V>
[[nodiscard]] qel_common::Result<void> read_tagged(qel_common::json::Reader& r, V& out,
                                                   std::string_view enum_name = "enum") {
  auto type = r.peek();
  if (!type) return type.error();
  if (*type == qel_common::json::Type::Array) {
    return tagged_detail::read_array_form(r, out, enum_name);
  }
  if (*type == qel_common::json::Type::Object) {
    return tagged_detail::read_object_form(r, out, enum_name);
  }
  return qel_common::Error(
      fmt::format("invalid type, expected adjacently tagged enum {}", enum_name));
}

// Writes {"t":name} for a unit kind, else {"t":name,"c":content}.
template <typename V>
void write_tagged(qel_common::json::Writer& w, const V& value) {
  std::visit(
      [&](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        w.begin_object();
        w.plain_key("t");
        w.string(K::TAG);
        if constexpr (!tagged_detail::IS_UNIT<K>) {
          w.plain_key("c");
          tagged_detail::write_content(w, kind);
        }
        w.end_object();
      },
      static_cast<const tagged_detail::VariantOf<V>&>(value));
}

}  // namespace libtessavar::ipc
