// Feeds arbitrary bytes to the configuration file reader the way a load does (UTF-8 check,
// then each record's TOML reading), and checks that whatever reads as a record is written
// back by our writer into a text that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/local_config.h"
#include "libs/qel_common/src/utf8.h"

namespace {

template <typename Record>
void round_trip(std::string_view text) {
  auto record = Record::from_toml(text);
  if (!record) return;
  auto written = record->to_toml();
  if (!written) return;  // a text the reader accepted may still hold bytes that are not UTF-8
  auto again = Record::from_toml(*written);
  if (!again || !(*again == *record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!qel_common::utf8::is_valid(text)) return 0;
  round_trip<qel_common::config::Config>(text);
  round_trip<qel_common::config::Config2>(text);
  round_trip<qel_common::config::LocalConfig>(text);
  return 0;
}
