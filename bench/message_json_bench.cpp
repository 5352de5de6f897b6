// Reading and writing a configuration-sync reply (both records), as the service sends it, with
// our message reader and writer against Boost.JSON (DOM parse with a reused parser, serialize)
// and simdjson (DOM parse) on the same bytes. Targets: our reader, which decodes straight into
// `Data`, no slower than Boost.JSON's parse and within 3x of simdjson's; our writer no slower
// than Boost.JSON's serialize; and linear in the number of options.
//
// BM_OptionsMapOnly is no reader: it builds and drops the `Config2.options` table of the reply
// from texts already decoded, as our reader does, which any reader that gives a `Data` must do
// in some form. Its ratio to simdjson is the floor of our reader's ratio on the large reply.
//
// The machine is shared: run with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true, and the ratios are taken from the medians.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <boost/json.hpp>
#include <boost/json/src.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/ratios.h"
#include "src/ipc/messages/data_json.h"

namespace {

using libtessavar::ipc::Data;

Data sync_reply(size_t option_count) {
  qel_common::config::Config config;
  config.id = "123456789";
  config.enc_id = "00" + std::string(16, 'e');
  config.password = "00" + std::string(16, 'p');
  config.salt = "abcdef";
  config.key_pair = {std::vector<uint8_t>(64, 17), std::vector<uint8_t>(32, 5)};
  config.key_confirmed = true;
  config.keys_confirmed = {{"rs-ny.example.com", true}, {"rs-sg.example.com", false}};
  qel_common::config::Config2 config2;
  config2.rendezvous_server = "rs-ny.example.com:21116";
  config2.nat_type = 1;
  config2.serial = 3;
  config2.unlock_pin = "00" + std::string(8, 'u');
  config2.trusted_devices = "00" + std::string(8, 't');
  config2.socks = qel_common::config::Socks5Server{"127.0.0.1:1080", "user", "secret"};
  for (size_t i = 0; i < option_count; ++i) {
    config2.options.set("option-name-" + std::to_string(i),
                        std::string(16, 'v') + std::to_string(i * 7));
  }
  return libtessavar::ipc::data::SyncConfig{{{config, config2}}};
}

// The small reply has two options (about 650 bytes); the large one 1,000 (about 40 KB).
const std::string& reply_text(size_t option_count) {
  static const std::string small = libtessavar::ipc::to_json(sync_reply(2));
  static const std::string large = libtessavar::ipc::to_json(sync_reply(1000));
  return option_count == 2 ? small : large;
}

void BM_OurRead(benchmark::State& state) {
  const std::string& text = reply_text(state.range(0));
  if (!libtessavar::ipc::read_data(text)) {
    state.SkipWithError("the reply does not read back");
    return;
  }
  for (auto _ : state) {
    auto message = libtessavar::ipc::read_data(text);
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_OptionsMapOnly(benchmark::State& state) {
  const Data reply = sync_reply(state.range(0));
  const auto& options = std::get<libtessavar::ipc::data::SyncConfig>(reply).value->second.options;
  const std::vector<qel_common::config::OptionMap::Entry> decoded(options.begin(), options.end());
  for (auto _ : state) {
    qel_common::config::OptionMap::Builder builder;
    for (const auto& [key, value] : decoded) builder.add(key, value);
    auto table = std::move(builder).finish();
    benchmark::DoNotOptimize(table);
  }
}

void BM_BoostJsonParse(benchmark::State& state) {
  const std::string& text = reply_text(state.range(0));
  boost::json::parser parser;
  for (auto _ : state) {
    parser.reset();
    boost::system::error_code error;
    parser.write(text, error);
    if (error) std::abort();
    auto value = parser.release();
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_SimdjsonParse(benchmark::State& state) {
  const simdjson::padded_string text(reply_text(state.range(0)));
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element element;
    if (parser.parse(text).get(element) != simdjson::SUCCESS) std::abort();
    benchmark::DoNotOptimize(element);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_OurWrite(benchmark::State& state) {
  const Data message = sync_reply(state.range(0) == 2 ? 2 : 1000);
  for (auto _ : state) {
    std::string out;
    out.reserve(128);  // as a connection's send starts its buffer
    libtessavar::ipc::write_data(message, out);
    benchmark::DoNotOptimize(out);
  }
}

void BM_BoostJsonSerialize(benchmark::State& state) {
  const boost::json::value value = boost::json::parse(reply_text(state.range(0)));
  for (auto _ : state) {
    std::string out = boost::json::serialize(value);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_OurRead)->Arg(2)->Arg(1000);
BENCHMARK(BM_OptionsMapOnly)->Arg(1000);
BENCHMARK(BM_BoostJsonParse)->Arg(2)->Arg(1000);
BENCHMARK(BM_SimdjsonParse)->Arg(2)->Arg(1000);
BENCHMARK(BM_OurWrite)->Arg(2)->Arg(1000);
BENCHMARK(BM_BoostJsonSerialize)->Arg(2)->Arg(1000);

}  // namespace

int main(int argc, char** argv) {
  std::printf("reply sizes: %zu and %zu bytes\n", reply_text(2).size(), reply_text(1000).size());
  std::vector<bench::Ratio> ratios;
  for (const char* size : {"/2", "/1000"}) {
    auto name = [&](const char* bench) { return std::string(bench) + size; };
    ratios.push_back({name("BM_OurRead"), name("BM_BoostJsonParse"), 1.0});
    ratios.push_back({name("BM_OurRead"), name("BM_SimdjsonParse"), 3.0});
    ratios.push_back({name("BM_OurWrite"), name("BM_BoostJsonSerialize"), 1.0});
  }
  ratios.push_back({"BM_OptionsMapOnly/1000", "BM_SimdjsonParse/1000", 3.0});
  // Linear in the options: the large reply costs at most 1.5 times its share of bytes.
  const double bytes_ratio =
      static_cast<double>(reply_text(1000).size()) / static_cast<double>(reply_text(2).size());
  ratios.push_back({"BM_OurRead/1000", "BM_OurRead/2", 1.5 * bytes_ratio});
  ratios.push_back({"BM_OurWrite/1000", "BM_OurWrite/2", 1.5 * bytes_ratio});
  return bench::run_with_ratios(argc, argv, ratios);
}
