// The one strict JSON reader of the system: a pull reader over text that is read in place, with
// no document tree. Callers ask for the value they expect (an object, an i32, a string...) and
// get it or an error; numbers are typed from their lexeme, member names are unescaped before
// they are matched, and members nobody asked for are skipped without recursion. Used for every
// message of the local channel and for the JSON files the system reads.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/plain_run.h"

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
// `text` must outlive the reader. The reader does not check UTF-8 itself, but its fast paths
// take only ASCII and it tells whether anything else was taken (`took_only_ascii`):
// `read_document` checks the whole text, skipped members included, only when that is not so.
namespace detail {
// Whether the bytes at `at` are those of `text`, compared a word at a time: names are short,
// and a call to memcmp would cost more than they do. A length between two word sizes is
// covered by two words that overlap.
inline bool same_bytes(const char* at, std::string_view text) {
  const size_t size = text.size();
  auto same = [&]<typename Word>(Word, size_t offset) {
    Word ours;
    Word theirs;
    std::memcpy(&ours, at + offset, sizeof ours);
    std::memcpy(&theirs, text.data() + offset, sizeof theirs);
    return ours == theirs;
  };
  if (size >= 8) {
    for (size_t offset = 0; offset + 8 < size; offset += 8) {
      if (!same(uint64_t{}, offset)) return false;
    }
    return same(uint64_t{}, size - 8);
  }
  if (size >= 4) return same(uint32_t{}, 0) && same(uint32_t{}, size - 4);
  if (size >= 2) return same(uint16_t{}, 0) && same(uint16_t{}, size - 2);
  return size == 0 || at[0] == text[0];
}
}  // namespace detail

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
  [[nodiscard]] Result<Type> peek() {
    if (p_ != end_ && *p_ == '{') return Type::Object;
    return peek_in_any_form();
  }

  [[nodiscard]] Result<void> begin_object() {
    if (p_ != end_ && *p_ == '{' && depth_ < MAX_DEPTH) {
      open_container();
      return {};
    }
    return begin_object_in_any_form();
  }
  // Moves to the next member: true with `name` set to its unescaped name, false when the object
  // has closed. `name` is valid until the next call on this reader.
  [[nodiscard]] Result<bool> next_member(std::string_view& name) {
    if (take_compact_name(name)) return true;
    if (p_ != end_ && *p_ == '}') {
      close_container();
      return false;
    }
    return next_member_in_any_form(name);
  }
  // Takes the next member's `"name":` when it is exactly `name` in compact form, as our writers
  // give the fields a reader expects: true once taken, else nothing is consumed and
  // `next_member` reads whatever is there. `name` must be ASCII and need no escape.
  [[nodiscard, gnu::always_inline]] bool take_expected_name(std::string_view name) {
    const char* p = member_start();
    if (p == nullptr) return false;
    if (static_cast<size_t>(end_ - p) < name.size() + 3 || p[0] != '"' ||
        !detail::same_bytes(p + 1, name) || p[name.size() + 1] != '"' ||
        p[name.size() + 2] != ':') {
      return false;
    }
    p_ = p + name.size() + 3;
    first_ = false;
    return true;
  }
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
  [[nodiscard]] Result<std::string_view> read_string_view() {
    std::string_view text;
    if (take_plain_string(p_, text)) return text;
    return read_string_view_in_any_form();
  }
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
  // True while every byte taken so far was seen to be ASCII: false once a string has been read
  // or stepped over by the general path, which takes any byte.
  bool took_only_ascii() const { return took_only_ascii_; }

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
  // Inline: it runs between every two tokens, and compact text has no white space at all, which
  // one comparison settles.
  void skip_white_space() { p_ = white_space_end(p_, end_); }
  static const char* white_space_end(const char* p, const char* end) {
    while (p != end && static_cast<uint8_t>(*p) <= ' ' &&
           (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) {
      ++p;
    }
    return p;
  }
  // The fast paths for the compact form our writers give: no white space, no escapes. Each
  // takes its token and gives true, or gives false with nothing consumed, and the general path
  // then reads the same text with all its checks.
  //
  // A string at `p` without escapes: `text` is set and p_ moves past it.
  [[gnu::always_inline]] bool take_plain_string(const char* p, std::string_view& text) {
    if (p == end_ || *p != '"') return false;
    const char* start = p + 1;
    const char* stop = start + detail::plain_ascii_run(start, end_);
    if (stop == end_ || *stop != '"') return false;
    text = std::string_view(start, static_cast<size_t>(stop - start));
    p_ = stop + 1;
    return true;
  }
  // Where the next member starts in compact form: after its comma when one is due, nullptr when
  // that comma is not there.
  const char* member_start() const {
    if (first_) return p_;
    return p_ != end_ && *p_ == ',' ? p_ + 1 : nullptr;
  }
  // A member's `"name":`, after its comma when one is due.
  [[gnu::always_inline]] bool take_compact_name(std::string_view& name) {
    const char* start = p_;
    const char* p = member_start();
    if (p == nullptr || !take_plain_string(p, name)) return false;
    if (p_ == end_ || *p_ != ':') {
      p_ = start;
      return false;
    }
    ++p_;
    first_ = false;
    return true;
  }
  // A whole member `"name":"text"`.
  [[gnu::always_inline]] bool take_compact_text_member(std::string_view& name,
                                                       std::string_view& text) {
    const char* start = p_;
    const bool first = first_;
    if (!take_compact_name(name)) return false;
    if (take_plain_string(p_, text)) return true;
    p_ = start;
    first_ = first;
    return false;
  }
  // The general paths under the inline fast ones above, for any form of the text.
  [[nodiscard]] Result<Type> peek_in_any_form();
  [[nodiscard]] Result<void> begin_object_in_any_form();
  [[nodiscard]] Result<bool> next_member_in_any_form(std::string_view& name);
  [[nodiscard]] Result<std::string_view> read_string_view_in_any_form();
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
  [[nodiscard]] Result<void> close_value();
  [[nodiscard]] Result<void> expect_start(char c, const char* what);

  const char* p_;
  const char* end_;
  int depth_ = 0;
  bool first_ = false;  // the innermost container was just opened
  bool took_only_ascii_ = true;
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
  std::string_view text;
  while (true) {
    if (take_compact_text_member(name, text)) {
      visit(name, text);
      continue;
    }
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
  // A text that is not UTF-8 is refused as such whatever else is wrong with it. One read whole
  // by the fast paths was all ASCII; any other, or one refused, is checked.
  if ((!result || !reader.took_only_ascii()) && !detail::is_utf8(text)) {
    result = Error("not UTF-8");
  }
  return result;
}

}  // namespace qel_common::json
