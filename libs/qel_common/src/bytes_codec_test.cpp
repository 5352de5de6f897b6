#include "libs/qel_common/src/bytes_codec.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qel_common::bytes_codec {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes to_bytes(std::span<const uint8_t> span) { return Bytes(span.begin(), span.end()); }

ByteBuffer buffer_of(const Bytes& bytes) {
  ByteBuffer buffer;
  buffer.append(bytes);
  return buffer;
}

// A payload of `length` readable zero bytes that costs no memory until touched.
class LargePayload {
 public:
  // `length` must be above zero, because mmap refuses an empty mapping and the constructor then
  // aborts. The mapping is read-only, so a test can read the payload but not fill it.
  explicit LargePayload(size_t length) : length_(length) {
    data_ = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data_ == MAP_FAILED) std::abort();
  }
  // The object owns the mapping, so a span taken from it must not be used after it is gone.
  ~LargePayload() { ::munmap(data_, length_); }
  std::span<const uint8_t> span() const { return {static_cast<const uint8_t*>(data_), length_}; }

 private:
  void* data_;
  size_t length_;
};

TEST(BytesCodecEncode, ShortestHeaderForEachLength) {
  struct Case {
    size_t length;
    Bytes header;
  };
  // The lengths sit on both sides of each change in header size. For example 63 gives 63 << 2 =
  // 0xfc in one byte, while 64 gives (64 << 2) | 1 = 0x0101 and needs two. 16,384 gives 0x10000 |
  // 2, written low byte first as 02 00 01.
  const Case cases[] = {
      {0, {0x00}},
      {5, {0x14}},
      {63, {0xfc}},
      {64, {0x01, 0x01}},
      {300, {0xb1, 0x04}},
      {16'383, {0xfd, 0xff}},
      {16'384, {0x02, 0x00, 0x01}},
      {4'194'303, {0xfe, 0xff, 0xff}},
      {4'194'304, {0x03, 0x00, 0x00, 0x01}},
      {33'554'432, {0x03, 0x00, 0x00, 0x08}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // The empty case maps one byte, since a zero-length mapping fails, and then encodes an empty
    // prefix of it.
    const LargePayload payload(c.length == 0 ? 1 : c.length);
    ByteBuffer out;
    ASSERT_TRUE(BytesCodec::encode(payload.span().first(c.length), out));
    // Must stop the test on a mismatch: taking the header's bytes from a shorter buffer below
    // would be undefined.
    ASSERT_EQ(out.size(), c.header.size() + c.length);
    EXPECT_EQ(to_bytes(out.bytes().first(c.header.size())), c.header);
  }
}

TEST(BytesCodecEncode, PayloadOf2To30Bytes_IsOverflowAndAppendsNothing) {
  const LargePayload payload(ENCODE_LIMIT);
  ByteBuffer out;
  out.append(Bytes{7});
  const auto result = BytesCodec::encode(payload.span(), out);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Overflow");
  EXPECT_EQ(to_bytes(out.bytes()), Bytes{7});

  std::array<uint8_t, MAX_HEADER_LEN> header;
  const auto alone = BytesCodec::encode_header(ENCODE_LIMIT, header);
  ASSERT_FALSE(alone) << "a header sent apart from its payload";
  EXPECT_EQ(alone.error().message(), "Overflow");
  EXPECT_EQ(BytesCodec::encode_header(ENCODE_LIMIT - 1, header).value(), MAX_HEADER_LEN);
}

TEST(BytesCodecEncode, AppendsHeaderThenPayload) {
  ByteBuffer out;
  ASSERT_TRUE(BytesCodec::encode(Bytes{'a', 'b'}, out));
  ASSERT_TRUE(BytesCodec::encode(Bytes{}, out));
  // Two bytes give the header 2 << 2 = 0x08. An empty payload is still a frame, made of the header
  // 0x00 alone.
  EXPECT_EQ(to_bytes(out.bytes()), (Bytes{0x08, 'a', 'b', 0x00}));
}

// A payload written in place must give encode's bytes wherever the frame starts: at the front
// (the unused header room is dropped off the front), behind held bytes (the frame moves back)
// and behind bytes already taken off the front.
TEST(BytesCodecEncode, FrameWrittenInPlace_GivesTheEncodedBytes) {
  for (size_t length : {0, 1, 63, 64, 300, 16'383, 16'384, 70'000}) {
    for (size_t held : {0, 3}) {
      for (size_t taken : {0, 2}) {
        SCOPED_TRACE(testing::Message() << length << " after " << held << ", " << taken);
        Bytes payload(length);
        // Steps of 7 modulo 256 repeat only after 256 bytes, so a payload moved a few bytes too
        // far or too little cannot compare equal.
        for (size_t i = 0; i < length; ++i) payload[i] = static_cast<uint8_t>(i * 7);
        // With 3 held and 2 taken, five bytes go in and two come off the front, leaving three
        // before the frame. With 0 and 2 the buffer is empty again, but its front has moved.
        ByteBuffer expected = buffer_of(Bytes(held + taken, 9));
        ByteBuffer written = buffer_of(Bytes(held + taken, 9));
        expected.consume(taken);
        written.consume(taken);
        ASSERT_TRUE(BytesCodec::encode(payload, expected));
        const size_t frame = BytesCodec::begin_frame(written);
        written.append(payload);
        ASSERT_TRUE(BytesCodec::end_frame(written, frame));
        EXPECT_EQ(to_bytes(written.bytes()), to_bytes(expected.bytes()));
      }
    }
  }
}

TEST(BytesCodecEncode, FrameWrittenInPlaceOf2To30Bytes_IsOverflowAndDropped) {
  ByteBuffer out = buffer_of(Bytes{7});
  const size_t frame = BytesCodec::begin_frame(out);
  // The room is reserved after `begin_frame`, so the payload counted by `end_frame` is exactly
  // 2^30 bytes, the first length refused.
  out.reserve(ENCODE_LIMIT);
  out.commit(ENCODE_LIMIT);  // never touched, so it costs no memory
  const auto result = BytesCodec::end_frame(out, frame);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Overflow");
  EXPECT_EQ(to_bytes(out.bytes()), Bytes{7});
}

TEST(BytesCodecDecode, HeadersOfAnyLength) {
  struct Case {
    Bytes header;
    size_t length;
  };
  // The low two bits of the first byte give the header's size, whatever the length needs. 0x4b is
  // (18 << 2) | 3, so 18 arrives in a four-byte header although one byte could hold it.
  const Case cases[] = {
      {{0x00}, 0},
      {{0x14}, 5},
      {{0x05, 0x00}, 1},  // not the shortest form
      {{0x4b, 0x00, 0x00, 0x00}, 18},
      {{0x02, 0x00, 0x01}, 16'384},
      {{0xb1, 0x04}, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.header));
    Bytes input = c.header;
    input.resize(c.header.size() + c.length, 'x');
    input.push_back(0x00);  // an empty frame after it stays in the buffer
    ByteBuffer buffer = buffer_of(input);
    BytesCodec codec;
    auto decoded = codec.decode(buffer);
    ASSERT_TRUE(decoded);
    // The outer result tells an error from success; the inner optional tells a complete frame from
    // one still awaited.
    ASSERT_TRUE(*decoded);
    EXPECT_EQ((*decoded)->size(), c.length);
    EXPECT_EQ(buffer.size(), 1u);
  }
}

TEST(BytesCodecDecode, LengthLimit_IsCheckedOnTheHeaderAlone) {
  {
    SCOPED_TRACE("33,554,432 waits for its payload");
    // 0x08000003 >> 2 is 33,554,432, exactly DEFAULT_MAX_PACKET_LENGTH, so the limit itself is
    // accepted.
    ByteBuffer buffer = buffer_of({0x03, 0x00, 0x00, 0x08});
    BytesCodec codec;
    auto decoded = codec.decode(buffer);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(*decoded);
    EXPECT_TRUE(codec.in_frame());
    // The header is already consumed, so only the codec still knows that a frame is open.
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_LE(buffer.capacity(), MAX_RESERVE_AHEAD) << "reserves no more than 256 KiB ahead";
    EXPECT_GE(buffer.capacity(), MAX_RESERVE_AHEAD);
  }
  {
    SCOPED_TRACE("33,554,433 fails before any payload byte");
    // 0x08000007 >> 2 is 33,554,433, one more than the limit.
    const Bytes header = {0x07, 0x00, 0x00, 0x08};
    ByteBuffer buffer = buffer_of(header);
    BytesCodec codec;
    // The second call must fail in the same way: a refused header neither leaves the buffer nor
    // puts the codec inside a frame.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto decoded = codec.decode(buffer);
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().message(), "Too big packet");
      EXPECT_EQ(to_bytes(buffer.bytes()), header) << "the header stays in the buffer";
    }
  }
}

TEST(BytesCodecDecode, SmallAnnouncement_ReservesOnlyWhatIsMissing) {
  ByteBuffer buffer = buffer_of({0xb1, 0x04, 'x'});  // 300 bytes announced, 1 here
  BytesCodec codec;
  ASSERT_TRUE(codec.decode(buffer));
  EXPECT_GE(buffer.spare().size(), 299u);
  // Far below MAX_RESERVE_AHEAD, which shows that the reservation follows the announced length and
  // the cap applies only to larger ones.
  EXPECT_LT(buffer.capacity(), 1024u);
}

TEST(BytesCodecDecode, ByteByByte_GivesTheFrameOnlyWhenComplete) {
  ByteBuffer encoded;
  const Bytes payload(300, 'p');
  ASSERT_TRUE(BytesCodec::encode(payload, encoded));
  const Bytes input = to_bytes(encoded.bytes());
  ByteBuffer buffer;
  BytesCodec codec;
  // There are 302 bytes, two of header and 300 of payload. After the first byte even the header is
  // incomplete; after the second the same codec must remember the length across the remaining
  // calls.
  for (size_t i = 0; i < input.size(); ++i) {
    buffer.append(std::span(input).subspan(i, 1));
    auto decoded = codec.decode(buffer);
    ASSERT_TRUE(decoded);
    if (i + 1 < input.size()) {
      ASSERT_FALSE(*decoded) << "after byte " << i;
    } else {
      ASSERT_TRUE(*decoded);
      EXPECT_EQ(to_bytes(**decoded), payload);
    }
  }
}

}  // namespace
}  // namespace qel_common::bytes_codec
