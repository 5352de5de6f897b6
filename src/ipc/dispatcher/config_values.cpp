/*
 * Answers reads and writes of settings by their text name. Reads look the name up in a table of
 * getters; writes go through a shorter chain of names, so several values can be read but not
 * written. The permanent password is changed through a function of its own, which first checks
 * whether changing it is allowed.
 */
#include "src/ipc/dispatcher/config_values.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/rendezvous.h"
#include "libs/qel_common/src/config/temporary_password.h"
#include "libs/qel_common/src/log/log.h"
#include "src/common/app_name.h"
#include "src/common/fingerprint.h"
#include "src/qels_http/sync/sync.h"
#include "src/server/audio_service/audio_service.h"

namespace libtessavar::ipc {
namespace {

using qel_common::config::Config;
namespace password_security = qel_common::password_security;

std::string yes_no(bool value) { return value ? "Y" : "N"; }

struct ConfigRead {
  std::string_view name;
  // A plain function pointer, so table entries must be lambdas without captures that return
  // exactly this type. Most getters therefore spell out the return type.
  std::optional<std::string> (*value)();
};

constexpr ConfigRead CONFIG_READS[] = {
    {"id", []() -> std::optional<std::string> { return Config::get_id(); }},
    {"salt", []() -> std::optional<std::string> { return Config::get_salt(); }},
    {"unlock-pin", []() -> std::optional<std::string> { return Config::get_unlock_pin(); }},
    {"trusted-devices",
     []() -> std::optional<std::string> { return Config::get_trusted_devices_json(); }},
    {"temporary-password",
     []() -> std::optional<std::string> { return password_security::temporary_password(); }},
    {"voice-call-input", []() { return server::audio_service::get_voice_call_input_device(); }},
    {"rendezvous_servers",
     []() -> std::optional<std::string> {
       return fmt::format("{}", fmt::join(Config::get_rendezvous_servers(), ","));
     }},
    {"rendezvous_server",
     []() -> std::optional<std::string> {
       // The current server comes first, then the full list, so it can appear twice: current b
       // with list {a, b} gives "b,a,b".
       return fmt::format("{},{}", Config::get_rendezvous_server(),
                          fmt::join(Config::get_rendezvous_servers(), ","));
     }},
    {"permanent-password-set",
     []() -> std::optional<std::string> { return yes_no(Config::has_permanent_password()); }},
    {"permanent-password-is-preset",
     []() -> std::optional<std::string> { return yes_no(Config::is_using_preset_password()); }},
    {"permanent-password-storage-and-salt",
     []() -> std::optional<std::string> {
       auto [storage, salt] = Config::get_local_permanent_password_storage_and_salt();
       // A newline separates the two parts, storage first.
       return storage + "\n" + salt;
     }},
    {"fingerprint",
     []() -> std::optional<std::string> {
       // Writing "id" clears the confirmation, so the fingerprint reads as nullopt from then until
       // the key is confirmed again.
       if (!Config::get_key_confirmed()) return std::nullopt;
       return common::pk_to_fingerprint(Config::get_key_pair().second);
     }},
    {"hide_cm",
     []() -> std::optional<std::string> {
       // nullopt means the setting does not apply here, which differs from "false". The answer is
       // spelled "true" or "false", unlike the "Y" or "N" of the password entries.
       if (!qels_http::sync::is_pro() && !common::is_custom_client()) return std::nullopt;
       return password_security::hide_cm() ? "true" : "false";
     }},
};

}  // namespace

std::optional<std::string> read_config_value(std::string_view name) {
  for (const ConfigRead& read : CONFIG_READS) {
    if (read.name == name) return read.value();
  }
  // An unknown name gives the same nullopt as a known one without a value, so a caller cannot tell
  // them apart.
  return std::nullopt;
}

// The result tells whether the name is one that can be written; it does not report how the setter
// fared.
bool write_config_value(std::string_view name, std::string value) {
  if (name == "id") {
    // A new id is not yet known to the rendezvous server.
    Config::set_key_confirmed(false);
    // Set after the confirmation is cleared, so the new id is never paired with the old id's
    // confirmation.
    Config::set_id(std::move(value));
  } else if (name == "salt") {
    Config::set_salt(std::move(value));
  } else if (name == "unlock-pin") {
    Config::set_unlock_pin(std::move(value));
  } else if (name == "voice-call-input") {
    server::audio_service::set_voice_call_input_device(std::move(value), true);
  } else if (name == "temporary-password") {
    // The given value is not used: the request only triggers the update.
    password_security::update_temporary_password();
  } else {
    return false;
  }
  return true;
}

// False covers both a refusal by the setting and a false from set_permanent_password; only the
// refusal is logged here.
bool change_permanent_password(std::string_view password) {
  if (Config::is_disable_change_permanent_password()) {
    QEL_WARN("libtessavar::ipc", "Changing permanent password is disabled");
    return false;
  }
  return Config::set_permanent_password(password);
}

}  // namespace libtessavar::ipc
