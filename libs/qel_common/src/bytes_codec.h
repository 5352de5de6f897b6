// The length-prefixed frame codec of the local channel and of the TCP streams: a header of one
// to four little-endian bytes holding (length << 2) | (header bytes - 1), then the payload.
// It works on byte buffers only and knows nothing of sockets; `FramedReader` adds the
// end-of-stream rules around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "libs/qel_common/src/byte_buffer.h"
#include "libs/qel_common/src/error.h"

namespace qel_common::bytes_codec {

// The largest payload a receiver accepts, on every channel. Senders have no limit below the
// header's own (2^30): a longer message goes out and is refused at the other end.
inline constexpr size_t DEFAULT_MAX_PACKET_LENGTH = 0x2000000;
// However large the announced length, a header makes the receiver reserve at most this much;
// the buffer grows further only as bytes arrive.
inline constexpr size_t MAX_RESERVE_AHEAD = 256 * 1024;
// The first payload length the header cannot hold.
inline constexpr size_t ENCODE_LIMIT = size_t{1} << 30;
inline constexpr size_t MAX_HEADER_LEN = 4;

inline constexpr char TOO_BIG_PACKET_TEXT[] = "Too big packet";
inline constexpr char OVERFLOW_TEXT[] = "Overflow";

class BytesCodec {
 public:
  // Takes the next frame off the front of `buffer`: an error, nothing yet (more bytes are
  // needed), or the frame's payload. The payload is a view of `buffer`'s storage, valid until
  // `buffer` is next changed. A header announcing more than DEFAULT_MAX_PACKET_LENGTH fails
  // at once with "Too big packet" and stays in the buffer. Any header length is accepted.
  [[nodiscard]] Result<std::optional<std::span<const uint8_t>>> decode(ByteBuffer& buffer);

  // Appends the frame with the shortest header for `payload`, or fails with "Overflow" for a
  // payload of 2^30 bytes or more and appends nothing.
  [[nodiscard]] static Result<void> encode(std::span<const uint8_t> payload, ByteBuffer& buffer);

  // The header of a frame of `length` bytes, written at the front of `out`: its length, or
  // "Overflow" as `encode` gives it.
  [[nodiscard]] static Result<size_t> encode_header(size_t length,
                                                    std::span<uint8_t, MAX_HEADER_LEN> out);

  // The same frame for a payload written straight into the buffer rather than copied there:
  //
  //   const size_t frame = BytesCodec::begin_frame(buffer);
  //   ... append the payload to `buffer` ...
  //   auto framed = BytesCodec::end_frame(buffer, frame);
  //
  // `begin_frame` holds room for the longest header; `end_frame` puts the shortest one right
  // before the payload and drops the room left over, which costs nothing when the frame opens
  // the buffer. On "Overflow" the frame is dropped and the buffer holds what it held before.
  static size_t begin_frame(ByteBuffer& buffer);
  [[nodiscard]] static Result<void> end_frame(ByteBuffer& buffer, size_t frame);

  // True once a header has been taken and its payload is not complete yet: the stream is
  // inside a frame even when no payload byte is buffered.
  bool in_frame() const { return awaited_payload_.has_value(); }

 private:
  // The length of the frame whose header has been taken; empty while awaiting a header.
  std::optional<size_t> awaited_payload_;
};

}  // namespace qel_common::bytes_codec
