/*
 * Supplies the PrintTo overloads that GoogleTest finds by argument-dependent lookup, which is why
 * they sit in the namespace of the record types. The three records share one TOML printer.
 */
#include "libs/qel_common/src/config/testing/printers.h"

namespace qel_common::config {
namespace {

template <typename Record>
void print_as_toml(const Record& record, std::ostream* out) {
  // Conversion can fail; the error's message is then printed in place of the record.
  auto text = record.to_toml();
  *out << "\n" << (text ? *text : "(not writable: " + text.error().message() + ")");
}

}  // namespace

void PrintTo(const Config& record, std::ostream* out) { print_as_toml(record, out); }
void PrintTo(const Config2& record, std::ostream* out) { print_as_toml(record, out); }
void PrintTo(const LocalConfig& record, std::ostream* out) { print_as_toml(record, out); }
void PrintTo(const Socks5Server& socks, std::ostream* out) {
  *out << "{proxy '" << socks.proxy << "', username '" << socks.username << "', password '"
       << socks.password << "'}";
}
void PrintTo(const OptionMap& options, std::ostream* out) {
  *out << "{";
  // Empty before the first entry only, giving {'a': '1', 'b': '2'}.
  const char* separator = "";
  for (auto [key, value] : options) {
    *out << separator << "'" << key << "': '" << value << "'";
    separator = ", ";
  }
  *out << "}";
}

}  // namespace qel_common::config
