// What a rendezvous message keeps of the fields it read but does not know: per field number,
// the raw values of each wire type in arrival order, so that writing the message again gives
// them back to the peer. Groups are never kept. The codec fills and writes it; the debug text
// lists it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::protos::rendezvous {

// One number's values, per wire type in arrival order. A copy made on request, not the storage.
struct UnknownValues {
  std::vector<uint32_t> fixed32;
  std::vector<uint64_t> fixed64;
  std::vector<uint64_t> varint;
  std::vector<std::string> length_delimited;

  bool operator==(const UnknownValues&) const = default;
};

// One kept field. The views point into the `UnknownFields` it came from and live as long as it
// is neither changed nor destroyed.
struct UnknownField {
  uint32_t number = 0;
  uint32_t wire_type = 0;
  uint64_t value = 0;      // a 32-bit, 64-bit or varint value
  std::string_view bytes;  // a length-delimited value
  std::string_view wire;   // the whole field, tag included, as it is written
};

// The fields are held as their encoding (tag and value, each varint in its shortest form) in one
// buffer in arrival order, so that a frame of millions of distinct numbers costs about its own
// size rather than a container per number. They are written number by number in ascending
// order, and within a number 32-bit, 64-bit, varint, then length-delimited values, each in
// arrival order. Fields that arrive in that order (the usual case) are written with one copy;
// otherwise writing first sorts a list of the fields' offsets, made for that write only.
class UnknownFields {
 public:
  void add_varint(uint32_t number, uint64_t value);
  void add_fixed32(uint32_t number, uint32_t value);
  void add_fixed64(uint32_t number, uint64_t value);
  void add_length_delimited(uint32_t number, std::string_view value);

  bool empty() const { return encoding_.empty(); }
  size_t encoded_size() const { return encoding_.size(); }

  // Writes the fields in their order at `out`, which has room for encoded_size() bytes, and
  // returns the end of what it wrote.
  uint8_t* write(uint8_t* out) const;

  // Calls `visit(const UnknownField&)` for each field, in the order they are written.
  template <typename Visit>
  void for_each(Visit&& visit) const;

  // The values of one number; every list is empty when it has none.
  UnknownValues at(uint32_t number) const;

  // Equal when each number has the same values, whatever order the numbers arrived in.
  friend bool operator==(const UnknownFields& a, const UnknownFields& b);

 private:
  // Where the fields start, in the order they are written; Offset is wide enough for the buffer.
  template <typename Offset>
  std::vector<Offset> write_order() const;
  // The field whose tag starts at `offset`.
  UnknownField field_at(size_t offset) const;
  void append_tag(uint32_t number, uint32_t wire_type);
  void append_varint(uint64_t value);

  std::string encoding_;
  // The order key (number, then wire type as written) of the last field while every field so
  // far arrived in order.
  uint32_t last_key_ = 0;
  bool in_order_ = true;
};

template <typename Visit>
void UnknownFields::for_each(Visit&& visit) const {
  if (in_order_) {
    for (size_t offset = 0; offset < encoding_.size();) {
      const UnknownField field = field_at(offset);
      offset += field.wire.size();
      visit(field);
    }
  } else if (encoding_.size() <= std::numeric_limits<uint32_t>::max()) {
    for (uint32_t offset : write_order<uint32_t>()) visit(field_at(offset));
  } else {
    for (uint64_t offset : write_order<uint64_t>()) visit(field_at(offset));
  }
}

// The encoded size a writer worked out for a message on its sizing pass, kept in the message for
// its writing pass. Not part of the message's value: a copy starts at 0 and any two compare
// equal. Because of it a message must not be serialised by two threads at once.
class CachedSize {
 public:
  CachedSize() = default;
  CachedSize(const CachedSize&) noexcept {}
  CachedSize& operator=(const CachedSize&) noexcept { return *this; }

  size_t get() const { return size_; }
  void set(size_t size) const { size_ = size; }

  friend bool operator==(const CachedSize&, const CachedSize&) { return true; }

 private:
  mutable size_t size_ = 0;
};

}  // namespace qel_common::protos::rendezvous
