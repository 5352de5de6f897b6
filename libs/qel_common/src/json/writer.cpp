#include "libs/qel_common/src/json/writer.h"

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

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  const char* p = text.data();
  const char* end = p + text.size();
  while (true) {
    size_t run = detail::plain_run(p, end);
    out.append(p, run);
    p += run;
    if (p == end) return;
    uint8_t byte = static_cast<uint8_t>(*p++);
    char escape = ESCAPES[byte];
    if (escape == 'u') {
      const char sequence[] = {'\\', 'u', '0', '0', HEX[byte >> 4], HEX[byte & 0xF]};
      out.append(sequence, sizeof sequence);
    } else {
      const char sequence[] = {'\\', escape};
      out.append(sequence, sizeof sequence);
    }
  }
}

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

void Writer::separate() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}

void Writer::begin_object() {
  separate();
  out_.push_back('{');
  need_comma_ = false;
}

void Writer::end_object() {
  out_.push_back('}');
  need_comma_ = true;
}

void Writer::begin_array() {
  separate();
  out_.push_back('[');
  need_comma_ = false;
}

void Writer::end_array() {
  out_.push_back(']');
  need_comma_ = true;
}

void Writer::key(std::string_view name) {
  string(name);
  out_.push_back(':');
  need_comma_ = false;
}

void Writer::null() {
  separate();
  out_.append("null");
}

void Writer::boolean(bool value) {
  separate();
  out_.append(value ? "true" : "false");
}

void Writer::integer(int64_t value) {
  separate();
  char text[24];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out_.append(text, end);
}

void Writer::integer(uint64_t value) {
  separate();
  char text[24];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out_.append(text, end);
}

void Writer::f32(float value) {
  separate();
  append_f32(out_, value);
}

void Writer::string(std::string_view text) {
  separate();
  out_.push_back('"');
  append_escaped(out_, text);
  out_.push_back('"');
}

void Writer::bytes(std::span<const uint8_t> bytes) {
  separate();
  out_.push_back('[');
  // At most four characters per byte ("255,").
  size_t start = out_.size();
  out_.resize(start + bytes.size() * 4);
  char* p = out_.data() + start;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) *p++ = ',';
    p = std::to_chars(p, p + 3, bytes[i]).ptr;
  }
  out_.resize(static_cast<size_t>(p - out_.data()));
  out_.push_back(']');
}

std::string f32_text(float value) {
  std::string out;
  append_f32(out, value);
  return out;
}

}  // namespace qel_common::json
