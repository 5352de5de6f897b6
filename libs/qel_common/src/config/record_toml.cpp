// The TOML forms of the records, walked from their field tables: keys in declared order, tables
// last, a nested record (the proxy setting) as a table of its own.
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/local_config.h"
#include "libs/qel_common/src/config/record_fields.h"
#include "libs/qel_common/src/config/toml_reader.h"
#include "libs/qel_common/src/config/toml_writer.h"

namespace qel_common::config {
namespace {

// The value of a plain `key = value` entry, in TOML form.
std::string toml_value(const std::string& text) { return toml_string(text); }
std::string toml_value(int32_t number) { return std::to_string(number); }
std::string toml_value(bool flag) { return flag ? "true" : "false"; }
// Written as an array of two arrays of byte numbers, the one shape that reads back as a key pair.
std::string toml_value(const KeyPair& pair) {
  return toml_array({toml_bytes(pair.first, 1), toml_bytes(pair.second, 1)});
}
std::string toml_value(const std::array<int32_t, 4>& numbers) {
  std::vector<std::string> elements;
  for (int32_t number : numbers) elements.push_back(std::to_string(number));
  return toml_array(elements);
}
std::string toml_value(const std::vector<std::string>& texts) {
  std::vector<std::string> elements;
  for (const auto& text : texts) elements.push_back(toml_string(text));
  return toml_array(elements);
}

// The fields written as tables, which TOML wants after every plain entry of the document.
void write_table(TomlText& toml, std::string_view name, const std::map<std::string, bool>& map) {
  // The header is written for an empty map too.
  toml.table(name);
  for (const auto& [key, value] : map) toml.entry(key, toml_value(value));
}
void write_table(TomlText& toml, std::string_view name, const OptionMap& options) {
  toml.text_table(name, options);
}
void write_table(TomlText& toml, std::string_view name,
                 const std::map<std::string, std::string>& texts) {
  toml.text_table(name, texts);
}
// An absent setting writes no header, because an empty [socks] table would read back as a setting
// that is present with empty fields.
void write_table(TomlText& toml, std::string_view name, const std::optional<Socks5Server>& socks) {
  if (!socks) return;
  toml.table(name);
  for_each_field(*socks, [&](auto field) { toml.entry(field.name, toml_value(*field.value)); });
}

// True for a type that has a write_table overload. Adding such an overload therefore moves fields
// of that type from the first pass of record_to_toml to the second.
template <typename T>
constexpr bool IS_TABLE = requires(TomlText& toml, const T& value) {
  write_table(toml, "", value);
};

// Two passes over the same fields, since in TOML a plain entry after a table header belongs to
// that table: `serial` written after [socks] would read back as a key of the proxy setting. Within
// each pass the declared order holds.
template <typename Record>
Result<std::string> record_to_toml(const Record& record) {
  TomlText toml;
  for_each_field(record, [&](auto field) {
    using T = std::remove_cvref_t<decltype(*field.value)>;
    if constexpr (!IS_TABLE<T>) {
      // A field can ask to be left out: an empty id gives no line, while an empty enc_id is
      // written as ''.
      if (field.written()) toml.entry(field.name, toml_value(*field.value));
    }
  });
  for_each_field(record, [&](auto field) {
    using T = std::remove_cvref_t<decltype(*field.value)>;
    if constexpr (IS_TABLE<T>) write_table(toml, field.name, *field.value);
  });
  // A text that can't be written, such as one that isn't UTF-8, fails the whole record here.
  return std::move(toml).finish();
}

// Each sets `out` from `key`, with the defaults of toml_reader.h for a value of the wrong type.
Result<void> read_toml(const toml::table& table, std::string_view key, std::string& out) {
  // Like the other overloads for plain values, lists and maps, this one always returns success,
  // because a bad value has already become a default. The proxy setting is the one field type here
  // that can report an error.
  out = read_text(table, key);
  return {};
}
Result<void> read_toml(const toml::table& table, std::string_view key, int32_t& out) {
  out = read_i32(table, key);
  return {};
}
Result<void> read_toml(const toml::table& table, std::string_view key, bool& out) {
  out = read_bool(table, key);
  return {};
}
Result<void> read_toml(const toml::table& table, std::string_view key, KeyPair& out) {
  out = read_key_pair(table, key);
  return {};
}
Result<void> read_toml(const toml::table& table, std::string_view key,
                       std::map<std::string, bool>& out) {
  out = read_bool_map(table, key);
  return {};
}
Result<void> read_toml(const toml::table& table, std::string_view key, OptionMap& out) {
  out = OptionMap(read_text_map(table, key));
  return {};
}
Result<void> read_toml(const toml::table& table, std::string_view key,
                       std::map<std::string, std::string>& out) {
  out = read_text_map(table, key);
  return {};
}
Result<void> read_toml(const toml::table& table, std::string_view key,
                       std::array<int32_t, 4>& out) {
  out = read_four_i32(table, key);
  return {};
}
Result<void> read_toml(const toml::table& table, std::string_view key,
                       std::vector<std::string>& out) {
  out = read_text_list(table, key);
  return {};
}

// Declared ahead because the two functions need each other: read_fields_from calls this for a
// Config2, and its body calls read_fields_from for the fields of the proxy setting.
Result<void> read_toml(const toml::table& table, std::string_view key,
                       std::optional<Socks5Server>& out);

// Looks up the record's own field names, so unknown keys in the table are never noticed. After the
// first failure the walk goes on without reading, and that first error is returned.
template <typename Record>
Result<void> read_fields_from(const toml::table& table, Record& record) {
  Result<void> read;
  for_each_field(record, [&](auto field) {
    if (read) read = read_toml(table, field.name, *field.value);
  });
  return read;
}

// The proxy setting has no fallback: a value that is not a table fails the whole record.
Result<void> read_toml(const toml::table& table, std::string_view key,
                       std::optional<Socks5Server>& out) {
  const toml::node* node = table.get(key);
  // A missing key is no error and leaves `out` as it was, which is empty in a newly made record.
  if (node == nullptr) return {};
  if (!node->is_table()) return Error::format("{} is not a table", key);
  // emplace makes the setting present before its fields are read, so an empty [socks] table gives
  // a setting with empty fields, not an absent one.
  return read_fields_from(*node->as_table(), out.emplace());
}

template <typename Record>
Result<Record> record_from_toml(std::string_view text) {
  auto document = parse_toml(text);
  if (!document) return document.error();
  // The record is default-made inside the result and filled in place. If a field fails, the error
  // takes its place, so no caller sees a half-read record.
  Result<Record> record{boost::system::in_place_value};
  if (auto read = read_fields_from(*document, *record); !read) record = read.error();
  return record;
}

}  // namespace

// Writes the record as it stands. Sealing is the work of the store steps, so a plain id or
// password given here appears plain in the text.
Result<std::string> Config::to_toml() const { return record_to_toml(*this); }
Result<Config> Config::from_toml(std::string_view text) { return record_from_toml<Config>(text); }

Result<std::string> Config2::to_toml() const { return record_to_toml(*this); }
Result<Config2> Config2::from_toml(std::string_view text) {
  return record_from_toml<Config2>(text);
}

Result<std::string> LocalConfig::to_toml() const { return record_to_toml(*this); }
Result<LocalConfig> LocalConfig::from_toml(std::string_view text) {
  return record_from_toml<LocalConfig>(text);
}

}  // namespace qel_common::config
