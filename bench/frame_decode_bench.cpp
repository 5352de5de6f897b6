// Decoding a stream of 64 KiB frames, delivered in socket-sized reads, against a plain memcpy
// of the same bytes: splitting frames off the read buffer must cost little beyond the copy
// that receiving the bytes costs anyway (target: at least 0.8 times memcpy's throughput, so at
// most 1/0.8 of its time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "bench/ratios.h"
#include "libs/qel_common/src/framed_reader.h"

namespace {

using qel_common::bytes_codec::FramedReader;

constexpr size_t FRAME_SIZE = 64 * 1024;
constexpr size_t FRAME_COUNT = 64;
constexpr size_t READ_SIZE = 64 * 1024;  // what one socket read may give

const std::vector<uint8_t>& stream() {
  static const std::vector<uint8_t> bytes = [] {
    qel_common::ByteBuffer out;
    std::vector<uint8_t> payload(FRAME_SIZE);
    for (size_t i = 0; i < FRAME_COUNT; ++i) {
      std::fill(payload.begin(), payload.end(), static_cast<uint8_t>(i));
      if (!qel_common::bytes_codec::BytesCodec::encode(payload, out)) std::abort();
    }
    return std::vector<uint8_t>(out.bytes().begin(), out.bytes().end());
  }();
  return bytes;
}

void BM_MemcpyBaseline(benchmark::State& state) {
  const auto& input = stream();
  std::vector<uint8_t> destination(READ_SIZE);
  for (auto _ : state) {
    for (size_t offset = 0; offset < input.size(); offset += READ_SIZE) {
      const size_t n = std::min(READ_SIZE, input.size() - offset);
      std::memcpy(destination.data(), input.data() + offset, n);
      benchmark::DoNotOptimize(destination.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_MemcpyBaseline);

void BM_DecodeFrames(benchmark::State& state) {
  const auto& input = stream();
  for (auto _ : state) {
    FramedReader reader(8192);
    size_t offset = 0;
    size_t frames = 0;
    while (frames < FRAME_COUNT) {
      if (auto outcome = reader.poll()) {
        const auto& frame = std::get<std::span<const uint8_t>>(*outcome);
        benchmark::DoNotOptimize(frame.data());
        ++frames;
        continue;
      }
      const auto space = reader.read_space();
      const size_t n = std::min({READ_SIZE, space.size(), input.size() - offset});
      std::memcpy(space.data(), input.data() + offset, n);
      offset += n;
      reader.filled(n);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DecodeFrames);

}  // namespace

int main(int argc, char** argv) {
  const double throughput_floor = 0.8;
  return bench::run_with_ratios(argc, argv,
                                {{"BM_DecodeFrames", "BM_MemcpyBaseline", 1 / throughput_floor}});
}
