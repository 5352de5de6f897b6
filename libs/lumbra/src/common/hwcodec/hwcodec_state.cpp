#include "libs/lumbra/src/common/hwcodec/hwcodec_state.h"

#include <utility>

#include "libs/qel_common/src/config/record_file.h"
#include "libs/qel_common/src/config/toml_writer.h"
#include "libs/qel_common/src/json/pretty.h"
#include "libs/qel_common/src/log/log.h"

namespace lumbra::common::hwcodec {
namespace {

constexpr std::string_view TARGET = "lumbra::common::hwcodec";
constexpr std::string_view FILE_SUFFIX = "_hwcodec";

// The record as its file holds it, for the configuration store's record-file writer.
struct HwCodecConfigFile {
  const HwCodecConfig& record;
  qel_common::Result<std::string> to_toml() const { return hwcodec_file_toml(record); }
};

}  // namespace

constinit qel_common::ProcessWide<std::optional<HwCodecConfig>> HWCODEC_CONFIG_CACHE;
constinit qel_common::ProcessWide<bool> HWCODEC_CONFIG_RECEIVED;

qel_common::Result<std::string> hwcodec_file_toml(const HwCodecConfig& record) {
  auto json = record.to_json();
  if (!json) return json.error();
  qel_common::config::TomlText toml;
  toml.entry("config", qel_common::config::toml_string(qel_common::json::pretty(*json)));
  return std::move(toml).finish();
}

void HwCodecConfig::set(std::string json) {
  // A text that holds no record still counts as one: the default, stored and marked as
  // received like any other, so the check is not started again.
  auto read = from_json(json);
  HwCodecConfig record = read ? std::move(*read) : HwCodecConfig{};
  QEL_INFO(TARGET, "set hwcodec config");
  if (qel_common::log::enabled(TARGET, qel_common::log::Level::Debug)) {
    QEL_DEBUG(TARGET, "{}", record.debug_text());
  }
  qel_common::config::write_record_file(HwCodecConfigFile{record}, FILE_SUFFIX);
  HWCODEC_CONFIG_CACHE.set(std::move(record));
  HWCODEC_CONFIG_RECEIVED.set(true);
}

std::optional<HwCodecConfig> HwCodecConfig::get_set_value() {
  if (!HWCODEC_CONFIG_RECEIVED.get()) return std::nullopt;
  return HWCODEC_CONFIG_CACHE.get();
}

bool HwCodecConfig::already_set() { return HWCODEC_CONFIG_RECEIVED.get(); }

}  // namespace lumbra::common::hwcodec
