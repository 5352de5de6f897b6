// The read side of one framed connection: its buffer, its `BytesCodec` and the rules for the
// end of the stream and for what follows an error. It does no I/O itself, so the local
// channel and the TCP streams drive it from their own sockets the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "libs/qel_common/src/byte_buffer.h"
#include "libs/qel_common/src/bytes_codec.h"
#include "libs/qel_common/src/error.h"

namespace qel_common::bytes_codec {

inline constexpr char BYTES_REMAINING_TEXT[] = "bytes remaining on stream";

struct EndOfStream {
  friend bool operator==(EndOfStream, EndOfStream) = default;
};
// The outcome of one request for the next frame. A frame is a view of the reader's buffer,
// valid until the reader is next used.
using FrameOutcome = std::variant<std::span<const uint8_t>, EndOfStream, Error>;

// One request for the next frame runs: `poll()`; while it has no outcome, read the stream
// into `read_space()` and report the read with `filled`, `ended` or `failed`, then `poll()`
// again. After a request that ended in an error, the next one gets the end of the stream
// once; decoding then goes on over the same buffer (the codec never resynchronises).
class FramedReader {
 public:
  explicit FramedReader(size_t capacity) : buffer_(capacity) {}

  // The outcome the buffered bytes already decide, or nothing when the stream must be read.
  // A frame complete in the buffer always comes before the end of the stream.
  std::optional<FrameOutcome> poll();
  // Room for the next read. A full buffer grows by what it holds, from 4 KiB up to
  // MAX_RESERVE_AHEAD at a time, so memory follows the bytes that actually arrive.
  std::span<uint8_t> read_space();
  // `n` (> 0) bytes were read into `read_space()`.
  void filled(size_t n) { buffer_.commit(n); }
  // The stream has ended (a read gave zero bytes).
  void ended() { ended_ = true; }
  // A read failed: that error is the request's outcome.
  Error failed(Error error);

  const ByteBuffer& buffer() const { return buffer_; }

 private:
  ByteBuffer buffer_;
  BytesCodec codec_;
  bool ended_ = false;
  bool errored_ = false;
};

}  // namespace qel_common::bytes_codec
