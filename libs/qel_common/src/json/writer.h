// The one JSON writer of the system: compact text (no white space), members in the order they
// are written, strings escaped by the local channel's table, integers in plain decimal and
// 32-bit floats in their shortest form. Every JSON producer (messages, trusted devices, the
// hardware-codec record) goes through it, so equal values always give equal bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "libs/qel_common/src/byte_buffer.h"

namespace qel_common::json {

// Appends JSON tokens to a caller's string. Commas are placed by the writer: call `key` before
// each member value of an object, and write array elements one after another.
//
//   Writer w(out);
//   w.begin_object(); w.key("t"); w.string("Theme"); w.key("c"); w.string("dark"); w.end_object();
//   w.finish();
//
// gives {"t":"Theme","c":"dark"}. The writer does not check the structure it is given: an
// unbalanced or misplaced token gives invalid text.
//
// The writer appends straight into the bytes of `out`, which it grows ahead of the text (as a
// vector grows) rather than token by token: `out` holds exactly its earlier content and the text
// once `finish` has been called or the writer is destroyed, and spare bytes after them in
// between. `out` must outlive the writer, and nothing else may change it while the writer lives.
class Writer {
 public:
  explicit Writer(std::string& out);
  // Appends to the bytes `out` holds, writing into its spare room: unlike a string's, that room
  // is not cleared each time it grows, which matters for texts written over and over.
  explicit Writer(ByteBuffer& out);
  ~Writer() { finish(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Cuts `out` to the text written so far; writing may go on after it.
  void finish();

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The member name of the next value; written escaped like any string.
  void key(std::string_view name);
  // As `key`, for a name of our own code (a field's, never from outside input) that needs no
  // escape: ASCII without quote, backslash or control character, copied as it stands.
  void plain_key(std::string_view name) {
    char* p = separate(room(name.size() + 4));
    *p++ = '"';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '"';
    *p++ = ':';
    pos_ = p;
    need_comma_ = false;
  }

  void null();
  void boolean(bool value);
  void integer(int64_t value);
  void integer(uint64_t value);
  // Any other integer type writes as the 64-bit one of the same signedness.
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int64_t> &&
           !std::is_same_v<T, uint64_t>) void integer(T value) {
    if constexpr (std::is_signed_v<T>) {
      integer(static_cast<int64_t>(value));
    } else {
      integer(static_cast<uint64_t>(value));
    }
  }
  // Shortest text that reads back as the same float; a non-finite value writes null.
  void f32(float value);
  // The bytes are copied as they are apart from the escapes; the caller keeps texts UTF-8.
  void string(std::string_view text);
  // An array of decimal numbers 0 to 255, one per byte.
  void bytes(std::span<const uint8_t> bytes);

 private:
  // Room for at least `n` more bytes at `pos_`.
  char* room(size_t n) {
    if (static_cast<size_t>(end_ - pos_) < n) grow(n);
    return pos_;
  }
  void grow(size_t n);
  // The comma before a value, when one is due; `p` has room for it.
  char* separate(char* p) {
    if (need_comma_) *p++ = ',';
    need_comma_ = true;
    return p;
  }
  // `text` with its escapes, without quotes.
  void escaped(std::string_view text);
  // Appends a short token after the comma that may be due.
  void token(std::string_view text);

  // Where the text goes: exactly one of the two is set.
  std::string* text_out_ = nullptr;
  ByteBuffer* bytes_out_ = nullptr;
  char* committed_ = nullptr;  // in `bytes_out_`'s spare room: the end of the bytes it holds
  char* pos_;                  // the end of the text written
  char* end_;                  // the end of the room to write into
  bool need_comma_ = false;    // a value has been written at the current level
};

// The text of a 32-bit float as `Writer::f32` writes it ("1.0", "12.5", "1e13", "1.5e-7",
// "-0.0"); a non-finite value gives "null".
std::string f32_text(float value);

}  // namespace qel_common::json
