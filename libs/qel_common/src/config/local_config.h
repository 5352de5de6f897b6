// The local user side's record `LocalConfig` and its file form ("_local"). No field is sealed;
// every field is written, and keys the file held that the record does not know are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "libs/qel_common/src/config/option_map.h"
#include "libs/qel_common/src/error.h"

namespace qel_common::config {

struct LocalConfig {
  std::string remote_id;
  std::string kb_layout_type;
  std::array<int32_t, 4> size{};
  std::vector<std::string> fav;
  OptionMap options;
  std::map<std::string, std::string> ui_flutter;

  friend bool operator==(const LocalConfig&, const LocalConfig&) = default;

  [[nodiscard]] Result<std::string> to_toml() const;
  [[nodiscard]] static Result<LocalConfig> from_toml(std::string_view text);

  // The record in its file, or the defaults (a failure other than a missing file is logged).
  static LocalConfig load();
  // Writes the whole record to its file; a failure is logged.
  void store() const;

  // The local options of STORED_LOCAL_CONFIG (options.cpp), with the main options' layers
  // and saving rule over FORCED_LOCAL_OPTIONS and FALLBACK_LOCAL_OPTIONS. Setting "lang" to
  // "default" stores "" and rewrites the file every time.
  static std::string get_option(std::string_view key);
  static void set_option(std::string key, std::string value);
};

}  // namespace qel_common::config
