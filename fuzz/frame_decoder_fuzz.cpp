// Feeds the frame decoder a stream in chunks whose sizes the input chooses, and checks that
// the outcomes are those of the same stream delivered whole, and that the buffer never holds
// more than 256 KiB beyond the bytes that arrived.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "libs/qel_common/src/framed_reader.h"

namespace {

using qel_common::bytes_codec::EndOfStream;
using qel_common::bytes_codec::FramedReader;
using qel_common::bytes_codec::FrameOutcome;
using qel_common::bytes_codec::MAX_RESERVE_AHEAD;

constexpr size_t PATTERN_BYTES = 8;
constexpr int REQUESTS_AFTER_END = 3;

std::string describe(const FrameOutcome& outcome) {
  if (const auto* frame = std::get_if<std::span<const uint8_t>>(&outcome)) {
    return "frame:" + std::string(frame->begin(), frame->end());
  }
  if (std::holds_alternative<EndOfStream>(outcome)) return "end";
  return "error:" + std::get<qel_common::Error>(outcome).message();
}

// Every outcome until a few requests past the first end of the stream.
std::vector<std::string> run(std::span<const uint8_t> stream, std::span<const uint8_t> pattern) {
  FramedReader reader(64);
  std::vector<std::string> outcomes;
  size_t offset = 0;
  size_t read = 0;
  int after_end = 0;
  while (after_end < REQUESTS_AFTER_END) {
    auto outcome = reader.poll();
    if (!outcome) {
      const auto space = reader.read_space();
      const size_t chunk =
          pattern.empty() ? stream.size() : size_t{pattern[read++ % pattern.size()]} + 1;
      const size_t n = std::min({chunk, space.size(), stream.size() - offset});
      if (n == 0) {
        reader.ended();
      } else {
        std::memcpy(space.data(), stream.data() + offset, n);
        offset += n;
        reader.filled(n);
      }
      if (reader.buffer().capacity() > offset + MAX_RESERVE_AHEAD + 4096) std::abort();
      continue;
    }
    outcomes.push_back(describe(*outcome));
    if (std::holds_alternative<EndOfStream>(*outcome)) ++after_end;
  }
  return outcomes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const auto pattern = input.first(std::min(size, PATTERN_BYTES));
  const auto stream = input.subspan(pattern.size());
  if (run(stream, pattern) != run(stream, {})) std::abort();
  return 0;
}
