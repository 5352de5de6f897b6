// The one list of each configuration record's fields (`Config`, `Config2`, `LocalConfig`,
// `Socks5Server`): names in declared order, with the flags that say how a field is written.
// The TOML file forms, the JSON forms of the local channel and the trace description all walk
// these tables, so a field is added or renamed in one place.
#pragma once

#include <concepts>
#include <tuple>
#include <type_traits>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/local_config.h"
#include "libs/qel_common/src/json/values.h"

namespace qel_common::config {

template <typename R, typename Record>
concept RecordOf = std::same_as<std::remove_const_t<R>, Record>;

// Each gives a tuple of `json::Field`s over `record`, which must outlive it; `R` is the record
// or a const record.
template <RecordOf<Config> R>
auto record_fields(R& c) {
  return std::tuple{json::field("id", c.id, json::OMIT_WHEN_EMPTY),
                    json::field("enc_id", c.enc_id),
                    json::field("password", c.password, json::SECRET),
                    json::field("salt", c.salt, json::SECRET),
                    json::field("key_pair", c.key_pair, json::SECRET),
                    json::field("key_confirmed", c.key_confirmed),
                    json::field("keys_confirmed", c.keys_confirmed)};
}

template <RecordOf<Config2> R>
auto record_fields(R& c) {
  return std::tuple{json::field("rendezvous_server", c.rendezvous_server),
                    json::field("nat_type", c.nat_type),
                    json::field("serial", c.serial),
                    json::field("unlock_pin", c.unlock_pin, json::SECRET),
                    json::field("trusted_devices", c.trusted_devices),
                    json::field("socks", c.socks),
                    json::field("options", c.options)};
}

template <RecordOf<Socks5Server> R>
auto record_fields(R& s) {
  return std::tuple{json::field("proxy", s.proxy), json::field("username", s.username),
                    json::field("password", s.password, json::SECRET)};
}

template <RecordOf<LocalConfig> R>
auto record_fields(R& c) {
  return std::tuple{
      json::field("remote_id", c.remote_id), json::field("kb_layout_type", c.kb_layout_type),
      json::field("size", c.size),           json::field("fav", c.fav),
      json::field("options", c.options),     json::field("ui_flutter", c.ui_flutter)};
}

// Calls `visit(field)` for each field of `record` in order.
template <typename R, typename Visit>
void for_each_field(R& record, Visit&& visit) {
  std::apply([&](auto... fields) { (visit(fields), ...); }, record_fields(record));
}

}  // namespace qel_common::config
