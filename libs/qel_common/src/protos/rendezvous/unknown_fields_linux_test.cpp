// How much memory a parsed frame full of unknown fields keeps, read from glibc's allocator
// statistics (hence Linux only). Anyone on the rendezvous link can send such a frame, so what
// it costs must stay a small multiple of its size however its fields are numbered.
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libs/qel_common/src/protos/rendezvous/codec.h"

namespace qel_common::protos::rendezvous {
namespace {

constexpr size_t FRAME_SIZE = 4 << 20;
constexpr size_t MOST_BYTES_PER_FRAME_BYTE = 4;

size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void append_varint(std::vector<uint8_t>& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// The i-th field of a frame: its number and wire type.
struct Field {
  uint32_t number;
  uint32_t wire_type;
};

struct Flood {
  const char* what;
  Field (*field)(uint32_t i);
  bool inside_an_alternative;
};

// Fields up to about FRAME_SIZE bytes, each with the smallest value of its wire type.
std::vector<uint8_t> flood_frame(const Flood& flood) {
  std::vector<uint8_t> body;
  for (uint32_t i = 0; body.size() < FRAME_SIZE; ++i) {
    const Field field = flood.field(i);
    append_varint(body, (uint64_t{field.number} << 3) | field.wire_type);
    body.insert(body.end(), field.wire_type == 5 ? 4 : 1, 0);
  }
  if (!flood.inside_an_alternative) return body;
  std::vector<uint8_t> frame = {0xa2, 0x01};
  append_varint(frame, body.size());
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

TEST(RendezvousUnknownFields, FrameOfUnknownFields_KeepsASmallMultipleOfItsSize) {
  const Flood FLOODS[] = {
      {"distinct numbers, ascending",
       [](uint32_t i) {
         return Field{16 + i, 0};
       },
       false},
      {"distinct numbers, descending",
       [](uint32_t i) {
         return Field{3'000'000 - i, 0};
       },
       false},
      {"distinct numbers inside an alternative",
       [](uint32_t i) {
         return Field{16 + i, 0};
       },
       true},
      {"one number, varints",
       [](uint32_t) {
         return Field{1, 0};
       },
       false},
      {"one number, empty byte strings",
       [](uint32_t) {
         return Field{1, 2};
       },
       false},
      {"two numbers taking turns, two wire types",
       [](uint32_t i) {
         return i % 2 ? Field{1, 5} : Field{2, 2};
       },
       false},
  };
  for (const auto& flood : FLOODS) {
    SCOPED_TRACE(flood.what);
    const std::vector<uint8_t> frame = flood_frame(flood);
    const size_t before = heap_in_use();
    const auto read = parse(frame);
    const size_t after = heap_in_use();
    const size_t kept = after > before ? after - before : 0;
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_LE(kept, MOST_BYTES_PER_FRAME_BYTE * frame.size()) << kept << " bytes kept";
    // Every field is written back, none lost or repeated.
    EXPECT_EQ(serialize(*read).size(), frame.size());
  }
}

}  // namespace
}  // namespace qel_common::protos::rendezvous
