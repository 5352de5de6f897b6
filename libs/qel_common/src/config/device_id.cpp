// The device id: made from the host name when the deployment allows it, otherwise from the
// first MAC address; read and replaced through STORED_CONFIG.

#include <algorithm>
#include <string>

#include "libs/hostos/machine.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/options.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/utf8.h"

namespace qel_common::config {
namespace {

constexpr std::string_view LOG_TARGET = "qel_common::config";

// A failed lookup and a name that is not UTF-8 both come back as an Error, so gen_id needs only
// one branch to log the reason and fall back.
Result<std::string> host_name() {
  auto name = hostos::machine().host_name();
  if (!name) return Error::from_os(name.error());
  if (!utf8::is_valid(*name)) return Error("Hostname not valid UTF-8");
  return {boost::system::in_place_value, std::move(*name)};
}

}  // namespace

std::optional<std::string> Config::gen_id() {
  if (!is_deployment_switch_on("allow-hostname-as-id")) return get_auto_id();
  auto name = host_name();
  if (!name) {
    QEL_WARN(LOG_TARGET, "Failed to get hostname, \"{}\", fallback to auto id", name.error());
    return get_auto_id();
  }
  // Each space gets its own dash and runs are not collapsed: "Office Mac  2" becomes
  // "Office-Mac--2".
  std::replace(name->begin(), name->end(), ' ', '-');
  return std::move(*name);
}

std::optional<std::string> Config::get_auto_id() {
  auto macs = hostos::machine().mac_addresses();
  if (macs.empty()) return std::nullopt;
  // Only the first address counts. For 00:11:22:33:44:55, 0x22 & 0x1F is 0x02, the four bytes join
  // to 0x02334455, and the id is "36914261".
  const hostos::MacAddress& mac = macs.front();
  // Only the low 29 bits of the address's last four bytes take part.
  uint32_t number = (static_cast<uint32_t>(mac[2] & 0x1F) << 24) |
                    (static_cast<uint32_t>(mac[3]) << 16) | (static_cast<uint32_t>(mac[4]) << 8) |
                    static_cast<uint32_t>(mac[5]);
  QEL_INFO(LOG_TARGET, "Generated id {}", number);
  return std::to_string(number);
}

std::string Config::get_id() {
  // The id is copied out and the read ends before set_id writes to the same record, so the two
  // accesses do not nest.
  std::string id = STORED_CONFIG.read([](const Config& held) { return held.id; });
  if (!id.empty()) return id;
  auto generated = gen_id();
  // Nothing is stored in this case, so a later call tries again.
  if (!generated) return "";
  set_id(*generated);
  return std::move(*generated);
}

void Config::set_id(std::string id) {
  STORED_CONFIG.write([&](Config& held) {
    // An equal id returns before the store, which spares the file a rewrite.
    if (held.id == id) return;
    held.id = std::move(id);
    held.store();
  });
}

}  // namespace qel_common::config
