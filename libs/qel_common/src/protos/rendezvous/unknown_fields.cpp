#include "libs/qel_common/src/protos/rendezvous/unknown_fields.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "libs/qel_common/src/protos/rendezvous/schema.h"

namespace qel_common::protos::rendezvous {
namespace {

// Where a wire type's values come within their number when written.
constexpr uint32_t rank(uint32_t wire_type) {
  switch (wire_type) {
    case schema::WIRE_FIXED32:
      return 0;
    case schema::WIRE_FIXED64:
      return 1;
    case schema::WIRE_VARINT:
      return 2;
    default:
      return 3;
  }
}

// A field number has at most 29 bits, so number and rank fit in 32.
constexpr uint32_t order_key(uint32_t number, uint32_t wire_type) {
  return (number << 2) | rank(wire_type);
}

// Reads a varint of the buffer, which holds only what the adders wrote.
uint64_t read_varint(const uint8_t*& at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *at++;
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

uint64_t read_little_endian(const uint8_t* at, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

}  // namespace

void UnknownFields::append_varint(uint64_t value) {
  uint8_t bytes[10];
  const uint8_t* end = schema::write_varint(bytes, value);
  encoding_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end - bytes));
}

void UnknownFields::append_tag(uint32_t number, uint32_t wire_type) {
  const uint32_t key = order_key(number, wire_type);
  if (key < last_key_) in_order_ = false;
  if (in_order_) last_key_ = key;
  append_varint(schema::tag(number, wire_type));
}

void UnknownFields::add_varint(uint32_t number, uint64_t value) {
  append_tag(number, schema::WIRE_VARINT);
  append_varint(value);
}

void UnknownFields::add_fixed32(uint32_t number, uint32_t value) {
  append_tag(number, schema::WIRE_FIXED32);
  for (int i = 0; i < 4; ++i) encoding_.push_back(static_cast<char>(value >> (8 * i)));
}

void UnknownFields::add_fixed64(uint32_t number, uint64_t value) {
  append_tag(number, schema::WIRE_FIXED64);
  for (int i = 0; i < 8; ++i) encoding_.push_back(static_cast<char>(value >> (8 * i)));
}

void UnknownFields::add_length_delimited(uint32_t number, std::string_view value) {
  append_tag(number, schema::WIRE_LENGTH_DELIMITED);
  append_varint(value.size());
  encoding_.append(value);
}

UnknownField UnknownFields::field_at(size_t offset) const {
  const auto* begin = reinterpret_cast<const uint8_t*>(encoding_.data()) + offset;
  const uint8_t* at = begin;
  const uint64_t tag = read_varint(at);
  UnknownField field;
  field.number = static_cast<uint32_t>(tag >> 3);
  field.wire_type = static_cast<uint32_t>(tag & 7);
  switch (field.wire_type) {
    case schema::WIRE_VARINT:
      field.value = read_varint(at);
      break;
    case schema::WIRE_FIXED64:
      field.value = read_little_endian(at, 8);
      at += 8;
      break;
    case schema::WIRE_FIXED32:
      field.value = read_little_endian(at, 4);
      at += 4;
      break;
    default: {
      const auto size = static_cast<size_t>(read_varint(at));
      field.bytes = {reinterpret_cast<const char*>(at), size};
      at += size;
    }
  }
  field.wire = {reinterpret_cast<const char*>(begin), static_cast<size_t>(at - begin)};
  return field;
}

template <typename Offset>
std::vector<Offset> UnknownFields::write_order() const {
  std::vector<Offset> offsets;
  for (size_t offset = 0; offset < encoding_.size(); offset += field_at(offset).wire.size()) {
    offsets.push_back(static_cast<Offset>(offset));
  }
  // Fields were appended in arrival order, so their offsets order the fields of one key.
  const auto key_at = [&](Offset offset) {
    const auto* at = reinterpret_cast<const uint8_t*>(encoding_.data()) + offset;
    const uint64_t tag = read_varint(at);
    return order_key(static_cast<uint32_t>(tag >> 3), static_cast<uint32_t>(tag & 7));
  };
  std::sort(offsets.begin(), offsets.end(), [&](Offset a, Offset b) {
    const uint32_t key_a = key_at(a);
    const uint32_t key_b = key_at(b);
    return key_a != key_b ? key_a < key_b : a < b;
  });
  return offsets;
}

template std::vector<uint32_t> UnknownFields::write_order<uint32_t>() const;
template std::vector<uint64_t> UnknownFields::write_order<uint64_t>() const;

uint8_t* UnknownFields::write(uint8_t* out) const {
  if (in_order_) {
    if (!encoding_.empty()) std::memcpy(out, encoding_.data(), encoding_.size());
    return out + encoding_.size();
  }
  for_each([&](const UnknownField& field) {
    std::memcpy(out, field.wire.data(), field.wire.size());
    out += field.wire.size();
  });
  return out;
}

UnknownValues UnknownFields::at(uint32_t number) const {
  UnknownValues values;
  for_each([&](const UnknownField& field) {
    if (field.number != number) return;
    switch (field.wire_type) {
      case schema::WIRE_VARINT:
        values.varint.push_back(field.value);
        break;
      case schema::WIRE_FIXED64:
        values.fixed64.push_back(field.value);
        break;
      case schema::WIRE_FIXED32:
        values.fixed32.push_back(static_cast<uint32_t>(field.value));
        break;
      default:
        values.length_delimited.emplace_back(field.bytes);
    }
  });
  return values;
}

bool operator==(const UnknownFields& a, const UnknownFields& b) {
  // Each field is held in one form only, so equal fields mean equal written bytes.
  if (a.encoding_.size() != b.encoding_.size()) return false;
  if (a.in_order_ && b.in_order_) return a.encoding_ == b.encoding_;
  const auto written = [](const UnknownFields& fields) {
    std::string bytes(fields.encoded_size(), '\0');
    fields.write(reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
  };
  return written(a) == written(b);
}

}  // namespace qel_common::protos::rendezvous
