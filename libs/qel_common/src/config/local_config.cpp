#include "libs/qel_common/src/config/local_config.h"

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/record_file.h"
#include "libs/qel_common/src/config/toml_reader.h"
#include "libs/qel_common/src/config/toml_writer.h"

namespace qel_common::config {

Result<std::string> LocalConfig::to_toml() const {
  TomlText toml;
  toml.entry("remote_id", toml_string(remote_id));
  toml.entry("kb_layout_type", toml_string(kb_layout_type));
  std::vector<std::string> numbers;
  for (int32_t number : size) numbers.push_back(std::to_string(number));
  toml.entry("size", toml_array(numbers));
  std::vector<std::string> favourites;
  for (const auto& id : fav) favourites.push_back(toml_string(id));
  toml.entry("fav", toml_array(favourites));
  toml.text_table("options", options);
  toml.text_table("ui_flutter", ui_flutter);
  return std::move(toml).finish();
}

Result<LocalConfig> LocalConfig::from_toml(std::string_view text) {
  auto document = parse_toml(text);
  if (!document) return document.error();
  const toml::table& table = *document;
  LocalConfig config;
  config.remote_id = read_text(table, "remote_id");
  config.kb_layout_type = read_text(table, "kb_layout_type");
  config.size = read_four_i32(table, "size");
  config.fav = read_text_list(table, "fav");
  config.options = OptionMap(read_text_map(table, "options"));
  config.ui_flutter = read_text_map(table, "ui_flutter");
  return config;
}

LocalConfig LocalConfig::load() { return Config::load_<LocalConfig>("_local"); }

void LocalConfig::store() const { write_record_file(*this, "_local"); }

}  // namespace qel_common::config
