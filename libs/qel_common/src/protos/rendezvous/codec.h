// Writing and reading a `RendezvousMessage`: one frame of the rendezvous protocol, in the
// Protocol Buffers encoding with this protocol's own rules (an inner oneof written after the
// other fields, unknown fields kept by number and wire type, groups skipped, a later field
// replacing an earlier one). Used by the stream that sends messages and by the NAT-type test
// that reads the answers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/protos/rendezvous/messages.h"

namespace qel_common::protos::rendezvous {

// The message's complete encoding, no length prefix, as a byte string. Sizes the message once
// (keeping each nested message's size in it) and fills one buffer of exactly that size; a frame
// as short as the NAT-type request fits in the string itself and allocates nothing. It cannot
// fail.
std::string serialize(const RendezvousMessage& message);

// The bytes of a byte string, to read them as a frame.
inline std::span<const uint8_t> frame_bytes(std::string_view bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// Reads one frame, to its last byte, as a message. Any malformed part (truncation, a length
// beyond the input, a varint over ten bytes, a tag wider than 32 bits, wire type 6 or 7, field
// number 0, a stray or mismatched end-group tag, an int32 outside its range, a text that is not
// UTF-8) fails the whole frame with an error naming the fault and its byte offset.
[[nodiscard]] Result<RendezvousMessage> parse(std::span<const uint8_t> frame);

}  // namespace qel_common::protos::rendezvous
