/*
 * Drives the reader over in-memory streams, with no sockets, and compares what each request gives
 * as text. `ChunkedStream` plays the connection's part: it polls, reads into the reader's room and
 * reports the read, until the request has an outcome. Input comes from `frames`, which encodes
 * whole payloads, and from hand-written bytes for cut-off or oversized frames.
 */
#include "libs/qel_common/src/framed_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qel_common::bytes_codec {
namespace {

using Bytes = std::vector<uint8_t>;

// What one request gave, as text: the frame's payload, "<end>" or "<error: text>".
std::string describe(const FrameOutcome& outcome) {
  if (const auto* frame = std::get_if<std::span<const uint8_t>>(&outcome)) {
    // Copied out, since the frame is a view that the next use of the reader may invalidate.
    return std::string(frame->begin(), frame->end());
  }
  if (std::holds_alternative<EndOfStream>(outcome)) return "<end>";
  return "<error: " + std::get<Error>(outcome).message() + ">";
}

// An in-memory stream that hands out its bytes `chunk` at a time, then ends, or fails its
// read number `fail_at` (counting from 0) with "broken".
class ChunkedStream {
 public:
  ChunkedStream(Bytes bytes, size_t chunk, int fail_at = -1)
      : bytes_(std::move(bytes)), chunk_(chunk), fail_at_(fail_at) {}

  // Runs one request to its outcome, reading as the reader asks.
  std::string next(FramedReader& reader) {
    for (;;) {
      // Polling comes before reading, so a frame already buffered costs no read.
      if (auto outcome = reader.poll()) return describe(*outcome);
      // The failing read takes no bytes from the stream, so a later request carries on at the same
      // offset.
      if (reads_++ == fail_at_) return describe(reader.failed(Error("broken")));
      const auto space = reader.read_space();
      const size_t n = std::min({chunk_, space.size(), bytes_.size() - offset_});
      // The chunk and the reader's room are both above zero here, so zero means that the input is
      // used up. The next poll then gives the outcome.
      if (n == 0) {
        reader.ended();
        continue;
      }
      std::memcpy(space.data(), bytes_.data() + offset_, n);
      offset_ += n;
      reader.filled(n);
    }
  }
  int reads() const { return reads_; }

 private:
  Bytes bytes_;
  size_t chunk_;
  int fail_at_;
  size_t offset_ = 0;
  int reads_ = 0;
};

Bytes frames(std::initializer_list<std::string> payloads) {
  ByteBuffer out;
  for (const auto& payload : payloads) {
    if (!BytesCodec::encode(Bytes(payload.begin(), payload.end()), out)) std::abort();
  }
  return Bytes(out.bytes().begin(), out.bytes().end());
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FramedReader, StreamsInEveryChunkSize_GiveTheSameOutcomes) {
  const std::string big(70'000, 'b');  // three-byte header, larger than a read room
  struct Case {
    std::string name;
    Bytes input;
    std::vector<std::string> outcomes;
  };
  // 0x14 is 5 << 2, a one-byte header for a five-byte payload, of which two bytes or none follow.
  // The four bytes from 0x07 hold (0x08000007 >> 2) = 32 MiB + 1.
  const Case cases[] = {
      {"empty stream", {}, {"<end>", "<end>"}},
      {"frames then a clean end",
       frames({"one", "", big, "two"}),
       {"one", "", big, "two", "<end>"}},
      {"cut inside a three-byte header", {0x02}, {"<error: bytes remaining on stream>", "<end>"}},
      {"cut inside a payload",
       concat(frames({"ok"}), {0x14, 'a', 'b'}),
       {"ok", "<error: bytes remaining on stream>", "<end>"}},
      {"cut right after a header", {0x14}, {"<error: bytes remaining on stream>", "<end>"}},
      {"too big after a frame",
       concat(frames({"ok"}), {0x07, 0x00, 0x00, 0x08, 'x'}),
       {"ok", "<error: Too big packet>", "<end>", "<error: Too big packet>"}},
  };
  for (const auto& c : cases) {
    for (size_t chunk :
         {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4096}, c.input.size()}) {
      // The empty input's own size is no usable chunk: every read would look like the end of the
      // stream.
      if (chunk == 0) continue;
      SCOPED_TRACE(c.name + ", chunks of " + std::to_string(chunk));
      // Small on purpose: the larger inputs make the buffer grow.
      FramedReader reader(16);
      ChunkedStream stream(c.input, chunk);
      std::vector<std::string> got;
      for (size_t i = 0; i < c.outcomes.size(); ++i) got.push_back(stream.next(reader));
      EXPECT_EQ(got, c.outcomes);
    }
  }
}

TEST(FramedReader, TwoFramesInOneRead_SecondNeedsNoRead) {
  FramedReader reader(64);
  ChunkedStream stream(frames({"a", "b"}), 64);
  EXPECT_EQ(stream.next(reader), "a");
  const int reads = stream.reads();
  EXPECT_EQ(stream.next(reader), "b");
  EXPECT_EQ(stream.reads(), reads);
}

TEST(FramedReader, ReadError_IsGivenThenEndOnceThenReadingGoesOn) {
  FramedReader reader(64);
  // Read 0 delivers the first frame's header byte and read 1 fails. That byte must still count
  // after the error, or "a" would not come out whole.
  ChunkedStream stream(frames({"a", "b"}), 1, /*fail_at=*/1);
  EXPECT_EQ(stream.next(reader), "<error: broken>");
  EXPECT_EQ(stream.next(reader), "<end>");
  EXPECT_EQ(stream.next(reader), "a");
  EXPECT_EQ(stream.next(reader), "b");
}

TEST(FramedReader, LargeAnnouncement_GrowsOnlyAsBytesArrive) {
  Bytes input = {0x03, 0x00, 0x00, 0x08};  // 32 MiB announced
  input.resize(input.size() + 300'000, 'x');
  FramedReader reader(8192);
  ChunkedStream stream(input, 4096);
  EXPECT_EQ(stream.next(reader), "<error: bytes remaining on stream>");
  // The bound follows the 300,000 bytes that came plus one step of growth, not the 32 MiB in the
  // header.
  EXPECT_LE(reader.buffer().capacity(), 300'000 + MAX_RESERVE_AHEAD);
}

}  // namespace
}  // namespace qel_common::bytes_codec
