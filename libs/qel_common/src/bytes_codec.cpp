#include "libs/qel_common/src/bytes_codec.h"

#include <algorithm>
#include <cstring>

namespace qel_common::bytes_codec {
namespace {

constexpr size_t MAX_HEADER_LEN = 4;

// Writes the shortest header for a payload of `length` bytes (below ENCODE_LIMIT) at `out`,
// and gives its length.
size_t write_header(size_t length, uint8_t* out) {
  const uint32_t header_len = length <= 0x3F       ? 1
                              : length <= 0x3FFF   ? 2
                              : length <= 0x3FFFFF ? 3
                                                   : 4;
  const uint32_t header = (static_cast<uint32_t>(length) << 2) | (header_len - 1);
  for (uint32_t i = 0; i < header_len; ++i) out[i] = static_cast<uint8_t>(header >> (8 * i));
  return header_len;
}

}  // namespace

Result<std::optional<std::span<const uint8_t>>> BytesCodec::decode(ByteBuffer& buffer) {
  if (!awaited_payload_) {
    const auto held = buffer.bytes();
    if (held.empty()) return std::nullopt;
    const size_t header_len = (held[0] & 3) + 1;
    if (held.size() < header_len) return std::nullopt;
    uint32_t header = 0;
    for (size_t i = 0; i < header_len; ++i) header |= uint32_t{held[i]} << (8 * i);
    const size_t length = header >> 2;
    if (length > DEFAULT_MAX_PACKET_LENGTH) return Error(TOO_BIG_PACKET_TEXT);
    buffer.consume(header_len);
    const size_t missing = length > buffer.size() ? length - buffer.size() : 0;
    buffer.reserve(std::min(missing, MAX_RESERVE_AHEAD));
    awaited_payload_ = length;
  }
  const size_t length = *awaited_payload_;
  if (buffer.size() < length) return std::nullopt;
  const auto frame = buffer.bytes().first(length);
  buffer.consume(length);
  awaited_payload_.reset();
  return frame;
}

Result<void> BytesCodec::encode(std::span<const uint8_t> payload, ByteBuffer& buffer) {
  const size_t length = payload.size();
  if (length >= ENCODE_LIMIT) return Error(OVERFLOW_TEXT);
  // The header goes straight into the buffer, the payload is copied once behind it.
  buffer.reserve(MAX_HEADER_LEN + length);
  buffer.commit(write_header(length, buffer.spare().data()));
  buffer.append(payload);
  return {};
}

size_t BytesCodec::begin_frame(ByteBuffer& buffer) {
  const size_t frame = buffer.size();
  buffer.reserve(MAX_HEADER_LEN);
  buffer.commit(MAX_HEADER_LEN);
  return frame;
}

Result<void> BytesCodec::end_frame(ByteBuffer& buffer, size_t frame) {
  const size_t length = buffer.size() - frame - MAX_HEADER_LEN;
  if (length >= ENCODE_LIMIT) {
    buffer.truncate(frame);
    return Error(OVERFLOW_TEXT);
  }
  uint8_t header[MAX_HEADER_LEN];
  const size_t header_len = write_header(length, header);
  const size_t unused = MAX_HEADER_LEN - header_len;
  uint8_t* const at = buffer.bytes().data() + frame;
  std::memcpy(at + unused, header, header_len);
  if (unused == 0) return {};
  if (frame == 0) {
    buffer.consume(unused);
    return {};
  }
  std::memmove(at, at + unused, header_len + length);
  buffer.truncate(buffer.size() - unused);
  return {};
}

}  // namespace qel_common::bytes_codec
