// Test helpers for types with a JSON form (values.h): read a whole text as one value, or write
// one value to a text, through the same `read_value`/`write_value` the messages use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "libs/qel_common/src/json/values.h"

namespace qel_common::json::testing {

// The value the text holds, or nothing when the text is refused (not UTF-8, not exactly one
// value of this type's form).
template <typename T>
std::optional<T> read_json(std::string_view text) {
  auto result = read_document(text, [](Reader& r) -> Result<T> {
    T value{};
    if (auto ok = read_value(r, value); !ok) return ok.error();
    return value;
  });
  if (!result) return std::nullopt;
  return std::move(*result);
}

template <typename T>
std::string write_json(const T& value) {
  std::string out;
  Writer w(out);
  write_value(w, value);
  w.finish();
  return out;
}

}  // namespace qel_common::json::testing
