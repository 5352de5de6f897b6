#include "libs/qel_common/src/bytes_codec.h"

#include <algorithm>

namespace qel_common::bytes_codec {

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
  const size_t header_len = length <= 0x3F ? 1 : length <= 0x3FFF ? 2 : length <= 0x3FFFFF ? 3 : 4;
  const uint32_t header = (static_cast<uint32_t>(length) << 2) | (header_len - 1);
  // The header goes straight into the buffer, the payload is copied once behind it.
  buffer.reserve(header_len + length);
  const auto room = buffer.spare();
  for (size_t i = 0; i < header_len; ++i) room[i] = static_cast<uint8_t>(header >> (8 * i));
  buffer.commit(header_len);
  buffer.append(payload);
  return {};
}

}  // namespace qel_common::bytes_codec
