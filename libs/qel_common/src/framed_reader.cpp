#include "libs/qel_common/src/framed_reader.h"

#include <algorithm>
#include <utility>

namespace qel_common::bytes_codec {

namespace {
constexpr size_t MIN_READ_ROOM = 4096;
}  // namespace

std::optional<FrameOutcome> FramedReader::poll() {
  if (errored_) {
    errored_ = false;
    return EndOfStream{};
  }
  if (!buffer_.empty() || ended_) {
    auto decoded = codec_.decode(buffer_);
    if (!decoded) {
      errored_ = true;
      return decoded.error();
    }
    if (*decoded) return **decoded;
  }
  if (!ended_) return std::nullopt;
  // A header without its payload is a cut-off frame too, though it left no byte behind.
  if (buffer_.empty() && !codec_.in_frame()) return EndOfStream{};
  errored_ = true;
  return Error(BYTES_REMAINING_TEXT);
}

std::span<uint8_t> FramedReader::read_space() {
  if (buffer_.spare().empty()) {
    buffer_.reserve(std::clamp(buffer_.size(), MIN_READ_ROOM, MAX_RESERVE_AHEAD));
  }
  return buffer_.spare();
}

Error FramedReader::failed(Error error) {
  errored_ = true;
  return error;
}

}  // namespace qel_common::bytes_codec
