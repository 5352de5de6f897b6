/*
 * Decodes UTF-8 one step at a time: a step is either a whole well-formed sequence or one maximal
 * ill-formed part. Validation, lossy conversion, counting and single-character reading share this
 * step function, so they agree on where a sequence ends. Validation also skips long ASCII runs in
 * bulk and falls back to single steps elsewhere. Encoding a scalar value is the separate, opposite
 * direction.
 */
#include "libs/qel_common/src/utf8.h"

#include <cstddef>
#include <cstdint>

#include "libs/qel_common/src/byte_blocks.h"

namespace qel_common::utf8 {
namespace {

struct Step {
  size_t length;  // bytes consumed, at least 1
  bool valid;     // false: the consumed bytes are one maximal ill-formed subpart
};

bool in(uint8_t byte, uint8_t low, uint8_t high) { return byte >= low && byte <= high; }

// Reads one sequence at the start of `bytes` (not empty), by the table of well-formed
// byte sequences of the Unicode standard.
Step next(std::string_view bytes) {
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint8_t lead = at(0);
  if (lead < 0x80) return {1, true};
  size_t continuation;
  // Only the second byte ever has a narrower range. After E0 or F0 a low value would be an
  // overlong form, after ED a high one would be a surrogate, and after F4 a high one would exceed
  // U+10FFFF.
  uint8_t second_low = 0x80, second_high = 0xBF;
  if (in(lead, 0xC2, 0xDF)) {
    continuation = 1;
  } else if (in(lead, 0xE0, 0xEF)) {
    continuation = 2;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    continuation = 3;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    // Bytes 80 to C1 and F5 to FF cannot start a sequence, so each is consumed alone.
    return {1, false};
  }
  for (size_t i = 1; i <= continuation; ++i) {
    uint8_t low = i == 1 ? second_low : 0x80;
    uint8_t high = i == 1 ? second_high : 0xBF;
    // The offending byte is not consumed: E2 82 61 stops at i = 2, giving one bad step of two
    // bytes, and 61 is then read as a step of its own. As i starts at 1, callers always advance.
    if (i >= bytes.size() || !in(at(i), low, high)) return {i, false};
  }
  return {continuation + 1, true};
}

template <typename OnStep>
void for_each_step(std::string_view bytes, OnStep on_step) {
  while (!bytes.empty()) {
    Step step = next(bytes);
    on_step(bytes.substr(0, step.length), step.valid);
    bytes.remove_prefix(step.length);
  }
}

}  // namespace

bool is_valid(std::string_view bytes) {
  // Runs of ASCII, the bulk of most texts, are checked four blocks or eight bytes at a time.
  using byte_blocks::BLOCK_SIZE;
  constexpr uint64_t HIGH_BITS = 0x8080808080808080;
  auto ascii_blocks = [](const char* at) {
    // A high bit in any of the four blocks survives the OR, so one test answers for all of them.
    const byte_blocks::Block joined = byte_blocks::load(at) | byte_blocks::load(at + BLOCK_SIZE) |
                                      byte_blocks::load(at + 2 * BLOCK_SIZE) |
                                      byte_blocks::load(at + 3 * BLOCK_SIZE);
    return !byte_blocks::any(joined & 0x80);
  };
  auto ascii_word = [](const char* at) { return (byte_blocks::load_word(at) & HIGH_BITS) == 0; };
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p != end) {
    while (end - p >= static_cast<ptrdiff_t>(4 * BLOCK_SIZE) && ascii_blocks(p)) {
      p += 4 * BLOCK_SIZE;
    }
    while (end - p >= static_cast<ptrdiff_t>(sizeof(uint64_t)) && ascii_word(p)) {
      p += sizeof(uint64_t);
    }
    if (p == end) break;
    // Fewer than eight bytes left: the last word of the text covers them.
    if (end - p < static_cast<ptrdiff_t>(sizeof(uint64_t)) && bytes.size() >= sizeof(uint64_t) &&
        ascii_word(end - sizeof(uint64_t))) {
      // This word may reach back over bytes already checked. With 10 bytes and 2 left, it covers
      // bytes 2 to 9. A non-ASCII byte in the overlap only defeats the shortcut, and the tail is
      // then read step by step.
      break;
    }
    Step step = next({p, static_cast<size_t>(end - p)});
    if (!step.valid) return false;
    p += step.length;
  }
  return true;
}

std::string to_lossy(std::string_view bytes) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  // Only a first guess: a single bad byte grows to three in the output.
  out.reserve(bytes.size());
  for_each_step(
      bytes, [&](std::string_view sequence, bool ok) { out.append(ok ? sequence : REPLACEMENT); });
  return out;
}

size_t count_chars(std::string_view bytes) {
  size_t count = 0;
  for_each_step(bytes, [&](std::string_view, bool) { ++count; });
  return count;
}

void append_char(std::string& out, char32_t scalar) {
  auto byte = [&](uint32_t value) { out += static_cast<char>(value); };
  if (scalar < 0x80) {
    byte(scalar);
  } else if (scalar < 0x800) {
    byte(0xC0 | (scalar >> 6));
    byte(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    // U+20AC gives E2 here, then 82 and AC from the two lower groups of six bits.
    byte(0xE0 | (scalar >> 12));
    byte(0x80 | ((scalar >> 6) & 0x3F));
    byte(0x80 | (scalar & 0x3F));
  } else {
    byte(0xF0 | (scalar >> 18));
    byte(0x80 | ((scalar >> 12) & 0x3F));
    byte(0x80 | ((scalar >> 6) & 0x3F));
    byte(0x80 | (scalar & 0x3F));
  }
}

std::optional<char32_t> single_char(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  Step step = next(bytes);
  // A valid first step shorter than the text means that more follows, so "ab" is refused.
  if (!step.valid || step.length != bytes.size()) return std::nullopt;
  // Indexed by sequence length minus one; strips the length marker from the lead byte. C3 A9
  // starts as 3, and the loop makes it (3 << 6) | 0x29 = 0xE9.
  static constexpr uint8_t LEAD_BITS[] = {0x7F, 0x1F, 0x0F, 0x07};
  char32_t scalar = static_cast<uint8_t>(bytes[0]) & LEAD_BITS[step.length - 1];
  for (size_t i = 1; i < step.length; ++i) {
    scalar = (scalar << 6) | (static_cast<uint8_t>(bytes[i]) & 0x3F);
  }
  return scalar;
}

}  // namespace qel_common::utf8
