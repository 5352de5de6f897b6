// The one strict JSON reader of the system: a pull reader over text that is read in place, with
// no document tree. Callers ask for the value they expect (an object, an i32, a string...) and
// get it or an error; numbers are typed from their lexeme, member names are unescaped before
// they are matched, and members nobody asked for are skipped without recursion. Used for every
// message of the local channel and for the JSON files the system reads.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "libs/qel_common/src/error.h"

namespace qel_common::json {

enum class Type { Null, Bool, Number, String, Array, Object };

// A value kept as text to be read later (content that arrives before the tag that says what it
// is). It was checked to be well formed and within the nesting limit when it was taken; `text`
// points into the reader's text and shares its lifetime.
struct Captured {
  std::string_view text;
  int depth = 0;  // the levels open around the value where it was taken
};

// Reads one JSON text by RFC 8259, strictly: white space is space, tab, line feed and carriage
// return only; no comments, trailing commas, NaN, leading zeros or raw control characters; an
// escape that leaves a surrogate unpaired is an error in every string that is decoded.
//
// Nesting: arrays and objects that are read (entered with `begin_object`/`begin_array`, or
// taken with `capture_value`) may be open at most `MAX_DEPTH` deep, the outermost counting as
// level 1. `skip_value` counts nothing: a skipped value may nest to any depth.
//
// Usage, for {"a":1,"b":[true]}:
//
//   Reader r(text);
//   if (auto ok = r.begin_object(); !ok) return ok.error();
//   std::string_view name;
//   while (true) {
//     auto more = r.next_member(name);        // false once the object has closed
//     if (!more) return more.error();
//     if (!*more) break;
//     if (name == "a") { auto a = r.read_integer<int32_t>(); ... }
//     else if (auto skipped = r.skip_value(); !skipped) return skipped.error();
//   }
//   if (auto end = r.finish(); !end) return end.error();   // only white space may follow
//
// After `next_member` gives true, or `next_element` gives true, exactly one value must be read
// or skipped before the next call. Once a call has failed the reader is in no defined position:
// give up on the text. The reader's error texts are for tests and logs of our own code only.
//
// `text` must outlive the reader. The reader does not check UTF-8 itself: `read_document`
// checks the whole text, skipped members included.
class Reader {
 public:
  static constexpr int MAX_DEPTH = 127;

  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
  // Reads `text` as if `depth` arrays and objects were open around it, for the nesting limit.
  Reader(std::string_view text, int depth) : Reader(text) { depth_ = depth; }
  // Reads a captured value, at the depth where it was taken.
  explicit Reader(const Captured& captured) : Reader(captured.text, captured.depth) {}

  // The type of the next value, after white space; an error at the end of the text or on a
  // character that starts no value.
  [[nodiscard]] Result<Type> peek();

  [[nodiscard]] Result<void> begin_object();
  // Moves to the next member: true with `name` set to its unescaped name, false when the object
  // has closed. `name` is valid until the next call on this reader.
  [[nodiscard]] Result<bool> next_member(std::string_view& name);
  [[nodiscard]] Result<void> begin_array();
  // True when another element follows (read it next), false when the array has closed.
  [[nodiscard]] Result<bool> next_element();

  [[nodiscard]] Result<void> read_null();
  // Consumes a null and gives true, or gives false and leaves any other value to be read.
  [[nodiscard]] Result<bool> take_null();
  [[nodiscard]] Result<bool> read_bool();
  // An integer: a number without fraction or exponent whose value fits T (for unsigned types
  // "-0" is 0; any other negative number is an error).
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
      [[nodiscard]] Result<T> read_integer();
  // Any number, as the nearest float (out of range gives an infinity or zero).
  [[nodiscard]] Result<float> read_f32();
  // A string's decoded text; the view is valid until the next call on this reader.
  [[nodiscard]] Result<std::string_view> read_string_view();
  [[nodiscard]] Result<std::string> read_string();
  // An array of integers 0 to 255.
  [[nodiscard]] Result<std::vector<uint8_t>> read_bytes();
  // An object whose values are all strings: `visit(name, text)` for each member in order, both
  // decoded and valid during the call only. Any other value is an error.
  template <typename Visit>
  [[nodiscard]] Result<void> read_text_members(Visit&& visit);

  // Checks the next value for being well formed and steps over it, at any depth.
  [[nodiscard]] Result<void> skip_value();
  // As `skip_value`, but within the nesting limit, and gives the value's text to read later
  // with `Reader(captured)`.
  [[nodiscard]] Result<Captured> capture_value();
  // Succeeds when only white space is left.
  [[nodiscard]] Result<void> finish();
  // The text not read yet.
  std::string_view rest() const { return {p_, static_cast<size_t>(end_ - p_)}; }

 private:
  struct Integer {
    bool negative;
    uint64_t magnitude;
  };

  // Steps into the '{' or '[' at p_, or past the '}' or ']' there.
  void open_container() {
    ++p_;
    ++depth_;
    first_ = true;
  }
  void close_container() {
    ++p_;
    --depth_;
    first_ = false;
  }
  void skip_white_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  [[nodiscard]] Result<Integer> read_integer_parts();
  // Scans a number's lexeme at p_ and moves past it; sets `integral` when it has neither a
  // fraction nor an exponent.
  [[nodiscard]] Result<std::string_view> scan_number(bool& integral);
  // Steps over a string starting at its opening quote. With `decode`, the text is unescaped
  // (and unpaired surrogates refused) and `out` is a view of it; else escapes are only checked.
  // Gives the error text, or nullptr: strings are the bulk of most texts, and this is their
  // one loop.
  [[nodiscard]] const char* scan_string(bool decode, std::string_view& out);
  [[nodiscard]] Result<void> scan_literal(std::string_view literal);
  [[nodiscard]] Result<void> skip_scalar();
  [[nodiscard]] Result<void> skip_container(int max_levels);
  [[nodiscard]] Result<void> expect_start(char c, const char* what);

  const char* p_;
  const char* end_;
  int depth_ = 0;
  bool first_ = false;        // the innermost container was just opened
  std::string scratch_;       // decoded text of the last string that had escapes
  std::string name_scratch_;  // a decoded member name kept while its value is decoded
};

// Reads `text` with `read(Reader&)` (which gives a Result), requires that nothing but white
// space follows the value read, and refuses a text that is not UTF-8 with "not UTF-8".
template <typename Read>
auto read_document(std::string_view text, Read&& read) -> decltype(read(std::declval<Reader&>()));

// ---------------------------------------------------------------------------------------------

namespace detail {
Error integer_error();
bool is_utf8(std::string_view text);
}  // namespace detail

template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Result<T> Reader::read_integer() {
  auto parts = read_integer_parts();
  if (!parts) return parts.error();
  uint64_t magnitude = parts->magnitude;
  if constexpr (std::is_unsigned_v<T>) {
    if (parts->negative && magnitude != 0) return detail::integer_error();
    if (magnitude > std::numeric_limits<T>::max()) return detail::integer_error();
    return static_cast<T>(magnitude);
  } else {
    using U = std::make_unsigned_t<T>;
    U limit = static_cast<U>(std::numeric_limits<T>::max()) + (parts->negative ? 1 : 0);
    if (magnitude > limit) return detail::integer_error();
    U value = static_cast<U>(magnitude);
    return static_cast<T>(parts->negative ? static_cast<U>(U{0} - value) : value);
  }
}

template <typename Visit>
Result<void> Reader::read_text_members(Visit&& visit) {
  if (auto ok = begin_object(); !ok) return ok;
  std::string_view name;
  while (true) {
    auto more = next_member(name);
    if (!more) return more.error();
    if (!*more) return {};
    if (name.data() == scratch_.data()) {
      // Decoded from escapes (never empty, then): decoding the value would overwrite it.
      name_scratch_.assign(name);
      name = name_scratch_;
    }
    auto value = read_string_view();
    if (!value) return value.error();
    visit(name, *value);
  }
}

// Every path returns `result` itself, so that the value read is built in the caller's place
// rather than moved there.
template <typename Read>
auto read_document(std::string_view text, Read&& read) -> decltype(read(std::declval<Reader&>())) {
  Reader reader(text);
  auto result = read(reader);
  if (result) {
    if (auto end = reader.finish(); !end) result = end.error();
  }
  // A text that is not UTF-8 is refused as such whatever else is wrong with it.
  if (!detail::is_utf8(text)) {
    result = Error("not UTF-8");
  }
  return result;
}

}  // namespace qel_common::json
