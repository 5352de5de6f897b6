// The TOML forms of `Config` and `Config2`: keys in declared order, tables last.
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/toml_reader.h"
#include "libs/qel_common/src/config/toml_writer.h"

namespace qel_common::config {
Result<std::string> Config::to_toml() const {
  TomlText toml;
  if (!id.empty()) toml.entry("id", toml_string(id));
  toml.entry("enc_id", toml_string(enc_id));
  toml.entry("password", toml_string(password));
  toml.entry("salt", toml_string(salt));
  toml.entry("key_pair",
             toml_array({toml_bytes(key_pair.first, 1), toml_bytes(key_pair.second, 1)}));
  toml.entry("key_confirmed", key_confirmed ? "true" : "false");
  toml.table("keys_confirmed");
  for (const auto& [key, value] : keys_confirmed) toml.entry(key, value ? "true" : "false");
  return std::move(toml).finish();
}

Result<Config> Config::from_toml(std::string_view text) {
  auto document = parse_toml(text);
  if (!document) return document.error();
  const toml::table& table = *document;
  Config config;
  config.id = read_text(table, "id");
  config.enc_id = read_text(table, "enc_id");
  config.password = read_text(table, "password");
  config.salt = read_text(table, "salt");
  config.key_pair = read_key_pair(table, "key_pair");
  config.key_confirmed = read_bool(table, "key_confirmed");
  config.keys_confirmed = read_bool_map(table, "keys_confirmed");
  return config;
}

Result<std::string> Config2::to_toml() const {
  TomlText toml;
  toml.entry("rendezvous_server", toml_string(rendezvous_server));
  toml.entry("nat_type", std::to_string(nat_type));
  toml.entry("serial", std::to_string(serial));
  toml.entry("unlock_pin", toml_string(unlock_pin));
  toml.entry("trusted_devices", toml_string(trusted_devices));
  if (socks) {
    toml.table("socks");
    toml.entry("proxy", toml_string(socks->proxy));
    toml.entry("username", toml_string(socks->username));
    toml.entry("password", toml_string(socks->password));
  }
  toml.text_table("options", options);
  return std::move(toml).finish();
}

Result<Config2> Config2::from_toml(std::string_view text) {
  auto document = parse_toml(text);
  if (!document) return document.error();
  const toml::table& table = *document;
  Config2 config;
  config.rendezvous_server = read_text(table, "rendezvous_server");
  config.nat_type = read_i32(table, "nat_type");
  config.serial = read_i32(table, "serial");
  config.unlock_pin = read_text(table, "unlock_pin");
  config.trusted_devices = read_text(table, "trusted_devices");
  // The proxy setting has no fallback: a value that is not a table fails the whole record.
  if (const toml::node* socks = table.get("socks")) {
    if (!socks->is_table()) return Error("socks is not a table");
    const toml::table& fields = *socks->as_table();
    config.socks = Socks5Server{read_text(fields, "proxy"), read_text(fields, "username"),
                                read_text(fields, "password")};
  }
  config.options = OptionMap(read_text_map(table, "options"));
  return config;
}

}  // namespace qel_common::config
