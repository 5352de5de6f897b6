#include "libs/qel_common/src/json/writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "libs/qel_common/src/json/plain_run.h"

namespace qel_common::json {
namespace {

// For each byte that `plain_run` stops at, the letter of its escape.
constexpr std::array<char, 256> ESCAPES = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

// Lays out the shortest digits d1..dn of a finite, non-zero float whose value is
// 0.d1..dn * 10^k.
void append_float_form(std::string& out, std::string_view digits, int k) {
  int n = static_cast<int>(digits.size());
  if (n <= k && k <= 13) {
    out.append(digits);
    out.append(static_cast<size_t>(k - n), '0');
    out.append(".0");
  } else if (0 < k && k < n && k <= 13) {
    out.append(digits.substr(0, static_cast<size_t>(k)));
    out.push_back('.');
    out.append(digits.substr(static_cast<size_t>(k)));
  } else if (-6 < k && k <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-k), '0');
    out.append(digits);
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits.substr(1));
    }
    out.push_back('e');
    char exponent[8];
    auto end = std::to_chars(exponent, exponent + sizeof exponent, k - 1).ptr;
    out.append(exponent, end);
  }
}

void append_f32(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (std::signbit(value)) out.push_back('-');
  value = std::fabs(value);
  if (value == 0) {
    out.append("0.0");
    return;
  }
  // Scientific form gives the shortest round-trip digits as "d.ddde±x".
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  std::string_view scientific(text, static_cast<size_t>(end - text));
  size_t e = scientific.find('e');
  std::string digits;
  digits.push_back(scientific[0]);
  if (e > 1) digits.append(scientific.substr(2, e - 2));
  int exponent = 0;
  const char* first = scientific.data() + e + 1;
  if (*first == '+') ++first;
  std::from_chars(first, scientific.data() + scientific.size(), exponent);
  append_float_form(out, digits, exponent + 1);
}

}  // namespace

Writer::Writer(std::string& out) : text_out_(&out), pos_(out.data() + out.size()), end_(pos_) {}

Writer::Writer(ByteBuffer& out) : bytes_out_(&out) {
  const auto room = out.spare();
  committed_ = pos_ = reinterpret_cast<char*>(room.data());
  end_ = pos_ + room.size();
}

void Writer::finish() {
  if (text_out_ != nullptr) {
    text_out_->resize(static_cast<size_t>(pos_ - text_out_->data()));
    pos_ = end_ = text_out_->data() + text_out_->size();
  } else {
    bytes_out_->commit(static_cast<size_t>(pos_ - committed_));
    committed_ = pos_;
  }
}

// Doubles the bytes ahead of the text, which only moves them when they outgrow the capacity:
// a string's bytes are cleared once on the way, so the cost stays linear in the text written.
void Writer::grow(size_t n) {
  if (text_out_ != nullptr) {
    std::string& out = *text_out_;
    size_t length = static_cast<size_t>(pos_ - out.data());
    out.resize(length);  // so that only the text is copied when the bytes move
    out.resize(std::max({length + n, 2 * length, size_t{128}}));
    pos_ = out.data() + length;
    end_ = out.data() + out.size();
    return;
  }
  finish();  // the buffer keeps what it holds when it grows, not what lies in its spare room
  bytes_out_->reserve(std::max({n, bytes_out_->size(), size_t{128}}));
  const auto room = bytes_out_->spare();
  committed_ = pos_ = reinterpret_cast<char*>(room.data());
  end_ = pos_ + room.size();
}

void Writer::token(std::string_view text) {
  char* p = separate(room(text.size() + 1));
  std::memcpy(p, text.data(), text.size());
  pos_ = p + text.size();
}

void Writer::escaped(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  const char* s = text.data();
  const char* end = s + text.size();
  while (s != end) {
    // The plain run is copied as it is scanned, with bytes past it that the next steps rewrite.
    char* p = room(static_cast<size_t>(end - s));
    size_t run = detail::copy_plain_run(s, end, p);
    pos_ = p + run;
    s += run;
    if (s == end) return;
    uint8_t byte = static_cast<uint8_t>(*s++);
    char escape = ESCAPES[byte];
    p = room(6);
    *p++ = '\\';
    *p++ = escape;
    if (escape == 'u') {
      *p++ = '0';
      *p++ = '0';
      *p++ = HEX[byte >> 4];
      *p++ = HEX[byte & 0xF];
    }
    pos_ = p;
  }
}

void Writer::begin_object() {
  char* p = separate(room(2));
  *p++ = '{';
  pos_ = p;
  need_comma_ = false;
}

void Writer::end_object() {
  *room(1) = '}';
  ++pos_;
  need_comma_ = true;
}

void Writer::begin_array() {
  char* p = separate(room(2));
  *p++ = '[';
  pos_ = p;
  need_comma_ = false;
}

void Writer::end_array() {
  *room(1) = ']';
  ++pos_;
  need_comma_ = true;
}

void Writer::key(std::string_view name) {
  string(name);
  *room(1) = ':';
  ++pos_;
  need_comma_ = false;
}

void Writer::null() { token("null"); }

void Writer::boolean(bool value) { token(value ? "true" : "false"); }

void Writer::integer(int64_t value) {
  char* p = separate(room(21));
  pos_ = std::to_chars(p, p + 20, value).ptr;
}

void Writer::integer(uint64_t value) {
  char* p = separate(room(21));
  pos_ = std::to_chars(p, p + 20, value).ptr;
}

void Writer::f32(float value) { token(f32_text(value)); }

void Writer::string(std::string_view text) {
  // Room for the whole string when it needs no escape, as most do: the comma, the quotes and
  // the text.
  char* p = separate(room(text.size() + 3));
  *p++ = '"';
  pos_ = p;
  escaped(text);
  *room(1) = '"';
  ++pos_;
}

void Writer::bytes(std::span<const uint8_t> bytes) {
  // At most four characters per byte ("255,"), and the brackets.
  char* p = separate(room(bytes.size() * 4 + 3));
  *p++ = '[';
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) *p++ = ',';
    p = std::to_chars(p, p + 3, bytes[i]).ptr;
  }
  *p++ = ']';
  pos_ = p;
}

std::string f32_text(float value) {
  std::string out;
  append_f32(out, value);
  return out;
}

}  // namespace qel_common::json
