/*
 * Reads JSON text in one forward pass with a single cursor, `p_`, and hands values to the caller
 * on request instead of building a tree. The caller opens a container, asks for the next member or
 * element until the answer is false, and reads or skips each value in between. Errors come back as
 * results and do not put the cursor back to where the value began. Strings without escapes are
 * views of the input; those with escapes are decoded into the shared `scratch_`.
 */
#include "libs/qel_common/src/json/reader.h"

#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "libs/qel_common/src/json/plain_run.h"
#include "libs/qel_common/src/utf8.h"

namespace qel_common::json {
namespace {

Error syntax(const char* what) { return Error(what); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One bit per open level of a skipped value: set for an object, clear for an array. Grows with
// the depth only, so a deep skipped value costs an eighth of its size at most.
class LevelStack {
 public:
  void push(bool object) {
    // The current word is full, or there is none yet: level 65, for one, starts a second word at
    // bit 0.
    if (size_ % 64 == 0) words_.push_back(0);
    if (object) words_.back() |= uint64_t{1} << (size_ % 64);
    ++size_;
  }
  void pop() {
    --size_;
    // `push` sets bits but does not clear them, so a bit left over from an object would make a
    // later array at this level look like an object.
    words_.back() &= ~(uint64_t{1} << (size_ % 64));
    if (size_ % 64 == 0) words_.pop_back();
  }
  bool top_is_object() const { return (words_.back() >> ((size_ - 1) % 64)) & 1; }
  size_t size() const { return size_; }

 private:
  std::vector<uint64_t> words_;
  size_t size_ = 0;
};

// Reads a float lexeme that std::from_chars reports out of range: strtof in the "C" locale
// gives the infinity or zero it rounds to.
float out_of_range_f32(std::string_view lexeme) {
  // Made once and kept. The fixed locale makes '.' the decimal point whatever locale the process
  // has set.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // strtof_l needs a terminating zero, which a view into the input does not have.
  std::string copy(lexeme);
  return strtof_l(copy.c_str(), nullptr, c_locale);
}

}  // namespace

namespace detail {
Error integer_error() { return Error("integer expected in range"); }
bool is_utf8(std::string_view text) { return utf8::is_valid(text); }
}  // namespace detail

// Decides by the first character alone and leaves `p_` on it: "txt" is reported as a Bool and
// fails only when it is read.
Result<Type> Reader::peek() {
  skip_white_space();
  if (p_ == end_) return syntax("value expected, end of text found");
  switch (*p_) {
    case '{':
      return Type::Object;
    case '[':
      return Type::Array;
    case '"':
      return Type::String;
    case 't':
    case 'f':
      return Type::Bool;
    case 'n':
      return Type::Null;
    default:
      if (*p_ == '-' || is_digit(*p_)) return Type::Number;
      return syntax("value expected");
  }
}

// Only looks: `p_` stays on `c`, which `read_null` relies on to match the whole word from its 'n'.
Result<void> Reader::expect_start(char c, const char* what) {
  skip_white_space();
  if (p_ == end_ || *p_ != c) return syntax(what);
  return {};
}

Result<void> Reader::begin_object() {
  if (auto ok = expect_start('{', "object expected"); !ok) return ok;
  if (depth_ >= MAX_DEPTH) return syntax("nested too deep");
  open_container();
  return {};
}

Result<void> Reader::begin_array() {
  if (auto ok = expect_start('[', "array expected"); !ok) return ok;
  if (depth_ >= MAX_DEPTH) return syntax("nested too deep");
  open_container();
  return {};
}

// Must be followed by reading or skipping the member's value, or the next call finds that value
// where it expects a comma. `name` may be a view of `scratch_`, so a later string with an escape
// can overwrite it: copy it if it must outlive the value.
Result<bool> Reader::next_member(std::string_view& name) {
  skip_white_space();
  if (p_ == end_) return syntax("object not closed");
  if (*p_ == '}') {
    close_container();
    return false;
  }
  if (!first_) {
    if (*p_ != ',') return syntax("',' or '}' expected");
    ++p_;
    skip_white_space();
    if (p_ == end_) return syntax("member expected");
  }
  first_ = false;
  // After a comma a '}' lands here too, so a trailing comma is an error.
  if (*p_ != '"') return syntax("member name expected");
  if (const char* error = scan_string(true, name)) return syntax(error);
  skip_white_space();
  if (p_ == end_ || *p_ != ':') return syntax("':' expected");
  ++p_;
  return true;
}

Result<bool> Reader::next_element() {
  skip_white_space();
  if (p_ == end_) return syntax("array not closed");
  if (*p_ == ']') {
    close_container();
    return false;
  }
  if (!first_) {
    if (*p_ != ',') return syntax("',' or ']' expected");
    ++p_;
  }
  first_ = false;
  // What follows is not looked at: in "[1,]" the second call gives true, and the caller's read of
  // the value then fails on the ']'.
  return true;
}

Result<void> Reader::scan_literal(std::string_view literal) {
  // The length goes first, so that the comparison stays inside the input. Nothing checks what
  // comes after the word: in "nullx" the 'x' is left for the next step to refuse.
  if (static_cast<size_t>(end_ - p_) < literal.size() ||
      std::memcmp(p_, literal.data(), literal.size()) != 0) {
    return syntax("invalid literal");
  }
  p_ += literal.size();
  return {};
}

Result<void> Reader::read_null() {
  if (auto ok = expect_start('n', "null expected"); !ok) return ok;
  return scan_literal("null");
}

// On false only white space has been passed, so the caller can go on to read the value itself.
Result<bool> Reader::take_null() {
  skip_white_space();
  if (p_ == end_ || *p_ != 'n') return false;
  if (auto ok = scan_literal("null"); !ok) return ok.error();
  return true;
}

Result<bool> Reader::read_bool() {
  skip_white_space();
  if (p_ != end_ && *p_ == 't') {
    if (auto ok = scan_literal("true"); !ok) return ok.error();
    return true;
  }
  if (p_ != end_ && *p_ == 'f') {
    if (auto ok = scan_literal("false"); !ok) return ok.error();
    return false;
  }
  return syntax("bool expected");
}

Result<std::string_view> Reader::scan_number(bool& integral) {
  skip_white_space();
  const char* start = p_;
  if (p_ != end_ && *p_ == '-') ++p_;
  if (p_ == end_ || !is_digit(*p_)) return syntax("number expected");
  // A leading zero stands alone: "012" gives the lexeme "0" and leaves "12" behind, which is no
  // valid continuation.
  if (*p_ == '0') {
    ++p_;
  } else {
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  integral = true;
  if (p_ != end_ && *p_ == '.') {
    integral = false;
    ++p_;
    if (p_ == end_ || !is_digit(*p_)) return syntax("digit expected after '.'");
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    integral = false;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !is_digit(*p_)) return syntax("digit expected in exponent");
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  return std::string_view(start, static_cast<size_t>(p_ - start));
}

// Digits are taken as they are scanned, in one pass over the text; a fraction or an exponent
// sends the number back through `scan_number`, which reports a malformed one as such.
Result<Reader::Integer> Reader::read_integer_parts() {
  skip_white_space();
  const char* start = p_;
  const bool negative = p_ != end_ && *p_ == '-';
  if (negative) ++p_;
  if (p_ == end_ || !is_digit(*p_)) return syntax("number expected");
  uint64_t magnitude = 0;
  if (*p_ == '0') {
    ++p_;
  } else {
    for (; p_ != end_ && is_digit(*p_); ++p_) {
      const uint64_t digit = static_cast<uint64_t>(*p_ - '0');
      // Tests before multiplying, so the sum cannot wrap. With 1844674407370955161 so far, a 5
      // gives exactly the largest 64-bit value and passes, while for a 6 the limit drops to
      // 1844674407370955160 and the number is refused.
      if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
        return detail::integer_error();
      }
      magnitude = magnitude * 10 + digit;
    }
  }
  if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) {
    // Back to the sign, so that the whole number is checked: "1.5" and "1e2" are well formed but
    // no integers, while "1." gets the syntax error.
    p_ = start;
    bool integral = false;
    if (auto lexeme = scan_number(integral); !lexeme) return lexeme.error();
    return detail::integer_error();
  }
  return Integer{negative, magnitude};
}

Result<float> Reader::read_f32() {
  bool integral = false;
  auto lexeme = scan_number(integral);
  if (!lexeme) return lexeme.error();
  float value = 0;
  auto [end, error] = std::from_chars(lexeme->data(), lexeme->data() + lexeme->size(), value);
  // from_chars leaves `value` untouched in this case, so the 0 above must not be returned for
  // something like "1e999".
  if (error == std::errc::result_out_of_range) return out_of_range_f32(*lexeme);
  if (error != std::errc() || end != lexeme->data() + lexeme->size()) {
    return syntax("number expected");
  }
  return value;
}

// Expects `p_` on the opening quote. Gives nullptr on success, with `p_` past the closing quote,
// or else the error's text. Without `decode` the string is only stepped over: `scratch_` is left
// alone and `out` is of no use once an escape has been met.
const char* Reader::scan_string(bool decode, std::string_view& out) {
  ++p_;  // the opening quote
  const char* start = p_;
  // Fast path: no escape, the text is a view of the input.
  p_ += detail::plain_run(p_, end_);
  if (p_ == end_) return "string not closed";
  if (*p_ == '"') {
    out = std::string_view(start, static_cast<size_t>(p_ - start));
    ++p_;
    return nullptr;
  }
  if (static_cast<uint8_t>(*p_) < 0x20) return "control character in string";
  // The plain text before the first escape; the loop appends the rest.
  if (decode) scratch_.assign(start, p_);
  uint32_t pending_high = 0;  // a high surrogate waiting for its low half
  while (true) {
    if (p_ == end_) return "string not closed";
    char c = *p_;
    if (c == '"') break;
    if (static_cast<uint8_t>(c) < 0x20) return "control character in string";
    if (c != '\\') {
      if (pending_high != 0) return "unpaired surrogate";
      const char* run = p_;
      p_ += detail::plain_run(p_, end_);
      if (decode) scratch_.append(run, p_);
      continue;
    }
    ++p_;
    if (p_ == end_) return "string not closed";
    char escape = *p_++;
    if (escape == 'u') {
      if (end_ - p_ < 4) return "bad \\u escape";
      int unit = 0;
      for (int i = 0; i < 4; ++i) {
        int digit = hex_value(p_[i]);
        if (digit < 0) return "bad \\u escape";
        unit = unit * 16 + digit;
      }
      p_ += 4;
      // A string being skipped has its hex digits checked, but not the pairing of its surrogates.
      if (!decode) continue;
      if (pending_high != 0) {
        if (unit < 0xDC00 || unit > 0xDFFF) return "unpaired surrogate";
        utf8::append_char(scratch_, 0x10000 + ((pending_high - 0xD800) << 10) +
                                        (static_cast<uint32_t>(unit) - 0xDC00));
        pending_high = 0;
      } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        pending_high = static_cast<uint32_t>(unit);
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return "unpaired surrogate";
      } else {
        utf8::append_char(scratch_, static_cast<char32_t>(unit));
      }
      continue;
    }
    if (pending_high != 0) return "unpaired surrogate";
    char decoded;
    // Runs for skipped strings too, so that an unknown escape is an error there as well.
    switch (escape) {
      case '"':
        decoded = '"';
        break;
      case '\\':
        decoded = '\\';
        break;
      case '/':
        decoded = '/';
        break;
      case 'b':
        decoded = '\b';
        break;
      case 'f':
        decoded = '\f';
        break;
      case 'n':
        decoded = '\n';
        break;
      case 'r':
        decoded = '\r';
        break;
      case 't':
        decoded = '\t';
        break;
      default:
        return "bad escape";
    }
    if (decode) scratch_.push_back(decoded);
  }
  // The string ended straight after a high surrogate.
  if (pending_high != 0) return "unpaired surrogate";
  ++p_;  // the closing quote
  // A view of `scratch_`, good until the next string that is decoded with an escape.
  out = scratch_;
  return nullptr;
}

Result<std::string_view> Reader::read_string_view() {
  skip_white_space();
  if (p_ == end_ || *p_ != '"') return syntax("string expected");
  std::string_view text;
  if (const char* error = scan_string(true, text)) return syntax(error);
  return text;
}

// For text that must outlive later reads: the copy does not depend on the input or on `scratch_`.
Result<std::string> Reader::read_string() {
  auto text = read_string_view();
  if (!text) return text.error();
  return {boost::system::in_place_value, std::string(*text)};
}

Result<std::vector<uint8_t>> Reader::read_bytes() {
  if (auto ok = begin_array(); !ok) return ok.error();
  std::vector<uint8_t> bytes;
  skip_white_space();
  // The empty array is settled here because the loop below starts with a number. For the same
  // reason "[1,]" fails: after a comma a number must follow.
  if (p_ != end_ && *p_ == ']') {
    close_container();
    return bytes;
  }
  while (true) {
    auto byte = read_integer<uint8_t>();
    if (!byte) return byte.error();
    bytes.push_back(*byte);
    skip_white_space();
    if (p_ == end_) return syntax("array not closed");
    if (*p_ == ']') break;
    if (*p_ != ',') return syntax("',' or ']' expected");
    ++p_;
  }
  close_container();
  return bytes;
}

Result<void> Reader::skip_scalar() {
  auto type = peek();
  if (!type) return type.error();
  std::string_view ignored;
  bool integral = false;
  switch (*type) {
    case Type::Null:
      return scan_literal("null");
    // `peek` has left `p_` on the first letter, which tells the two words apart.
    case Type::Bool:
      return scan_literal(*p_ == 't' ? "true" : "false");
    case Type::Number:
      if (auto ok = scan_number(integral); !ok) return ok.error();
      return {};
    case Type::String:
      if (const char* error = scan_string(false, ignored)) return syntax(error);
      return {};
    default:
      return syntax("scalar expected");
  }
}

// Steps over the array or object at p_, holding one bit per open level. With `max_levels` >= 0,
// a value that opens more levels than that is an error.
Result<void> Reader::skip_container(int max_levels) {
  // An explicit stack instead of recursion, so deep nesting in the input cannot exhaust the call
  // stack.
  LevelStack levels;
  bool first = true;
  levels.push(*p_ == '{');
  ++p_;
  while (levels.size() > 0) {
    skip_white_space();
    if (p_ == end_) return syntax("value not closed");
    bool object = levels.top_is_object();
    // Only the closer that matches the innermost level counts; the other kind falls through and
    // ends in an error.
    if (*p_ == (object ? '}' : ']')) {
      ++p_;
      levels.pop();
      // The container just closed was itself a value of the level around it, so a comma must come
      // before the next one.
      first = false;
      continue;
    }
    if (!first) {
      if (*p_ != ',') return syntax("',' expected");
      ++p_;
      skip_white_space();
      if (p_ == end_) return syntax("value expected");
    }
    first = false;
    if (object) {
      std::string_view ignored;
      if (*p_ != '"') return syntax("member name expected");
      if (const char* error = scan_string(false, ignored)) return syntax(error);
      skip_white_space();
      if (p_ == end_ || *p_ != ':') return syntax("':' expected");
      ++p_;
      skip_white_space();
      if (p_ == end_) return syntax("value expected");
    }
    if (*p_ == '{' || *p_ == '[') {
      // Tested before the push: with a limit of 1, "[1]" passes and "[[1]]" stops at the second
      // bracket. The outermost level is not tested, so a limit must be at least 1.
      if (max_levels >= 0 && levels.size() >= static_cast<size_t>(max_levels)) {
        return syntax("nested too deep");
      }
      levels.push(*p_ == '{');
      ++p_;
      first = true;
    } else if (auto ok = skip_scalar(); !ok) {
      return ok;
    }
  }
  return {};
}

Result<void> Reader::skip_value() {
  auto type = peek();
  if (!type) return type.error();
  // No limit on depth: a skipped value costs one bit per level and is not read again by this call.
  if (*type == Type::Object || *type == Type::Array) return skip_container(-1);
  return skip_scalar();
}

Result<Captured> Reader::capture_value() {
  auto type = peek();
  if (!type) return type.error();
  // Taken after `peek` has passed the white space, so the captured text starts at the value
  // itself.
  const char* start = p_;
  if (*type == Type::Object || *type == Type::Array) {
    // Keeps the limit passed below at 1 or more, as `skip_container` needs. With two levels left
    // under MAX_DEPTH, "[[1]]" can be captured and "[[[1]]]" cannot.
    if (depth_ >= MAX_DEPTH) return syntax("nested too deep");
    if (auto ok = skip_container(MAX_DEPTH - depth_); !ok) return ok.error();
  } else if (auto ok = skip_scalar(); !ok) {
    return ok.error();
  }
  // The text is a view of the input, not a copy. The depth goes with it because the text alone
  // does not show how many levels were open around it.
  return Captured{std::string_view(start, static_cast<size_t>(p_ - start)), depth_};
}

// Call it after the outermost value: the other methods stop at the end of what they read, so "1 2"
// is refused only here.
Result<void> Reader::finish() {
  skip_white_space();
  if (p_ != end_) return syntax("text after the value");
  return {};
}

}  // namespace qel_common::json
