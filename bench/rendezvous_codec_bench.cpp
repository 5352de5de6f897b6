// Writing and reading rendezvous frames with our codec against the general Protocol Buffers
// library (built from the same schema) on the same messages: the NAT-type request and answer
// the system exchanges, a negative serial, and a oneof written last. Target: ours no slower than
// the library in either direction. Each side makes a fresh message or buffer per round, as one
// frame sent or received does.
//
// The machine is shared: run with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true, and the ratios are taken from the medians.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "libs/qel_common/src/hex.h"
#include "libs/qel_common/src/protos/rendezvous/codec.h"
#include "rendezvous.pb.h"

namespace {

namespace ours = qel_common::protos::rendezvous;

struct Case {
  const char* name;
  const char* hex;
};

const Case CASES[] = {
    {"nat_request", "a201020805"},
    {"nat_request_negative", "a2010b08ffffffffffffffffff01"},
    {"nat_response", "aa010e08fca40112080803120161120162"},
    {"oneof_last", "5a055a017a3000"},
};

const std::vector<uint8_t>& frame(int64_t index) {
  static const auto frames = [] {
    std::vector<std::vector<uint8_t>> all;
    for (const auto& c : CASES) all.push_back(*qel_common::hex::decode(c.hex));
    return all;
  }();
  return frames[index];
}

void BM_OurWrite(benchmark::State& state) {
  const auto message = ours::parse(frame(state.range(0)));
  if (!message) std::abort();
  for (auto _ : state) {
    auto bytes = ours::serialize(*message);
    benchmark::DoNotOptimize(bytes.data());
  }
}

void BM_LibraryWrite(benchmark::State& state) {
  const auto& bytes = frame(state.range(0));
  qel::rendezvous::RendezvousMessage message;
  if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) std::abort();
  for (auto _ : state) {
    auto written = message.SerializeAsString();
    benchmark::DoNotOptimize(written.data());
  }
}

void BM_OurRead(benchmark::State& state) {
  const auto& bytes = frame(state.range(0));
  for (auto _ : state) {
    auto message = ours::parse(bytes);
    if (!message) std::abort();
    benchmark::DoNotOptimize(message);
  }
}

void BM_LibraryRead(benchmark::State& state) {
  const auto& bytes = frame(state.range(0));
  for (auto _ : state) {
    qel::rendezvous::RendezvousMessage message;
    if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) std::abort();
    benchmark::DoNotOptimize(message);
  }
}

void each_case(benchmark::internal::Benchmark* bench) {
  for (int64_t i = 0; i < static_cast<int64_t>(std::size(CASES)); ++i) bench->Arg(i);
}

BENCHMARK(BM_OurWrite)->Apply(each_case);
BENCHMARK(BM_LibraryWrite)->Apply(each_case);
BENCHMARK(BM_OurRead)->Apply(each_case);
BENCHMARK(BM_LibraryRead)->Apply(each_case);

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Ratio> ratios;
  for (size_t i = 0; i < std::size(CASES); ++i) {
    std::printf("case %zu: %s\n", i, CASES[i].name);
    const std::string arg = "/" + std::to_string(i);
    ratios.push_back({"BM_OurWrite" + arg, "BM_LibraryWrite" + arg, 1.0});
    ratios.push_back({"BM_OurRead" + arg, "BM_LibraryRead" + arg, 1.0});
  }
  return bench::run_with_ratios(argc, argv, ratios);
}
