#include "libs/qel_common/src/config/permanent_password_setting.h"

#include <sodium.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/options.h"
#include "libs/qel_common/src/config/permanent_password.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/config/trusted_devices.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/password_security.h"
#include "libs/qel_common/src/sodium_init.h"

namespace qel_common::config {
namespace {

constexpr std::string_view LOG_TARGET = "qel_common::config";

using permanent_password::compute_permanent_password_h1;
using permanent_password::h1_of_inner_text;

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Whether `password` is the preset: the plain preset when there is no preset salt, else the
// hashed preset ("00" + base64 of h1) when h1 of the password and the preset salt matches.
bool matches_preset(std::string_view password, const std::string& preset_password,
                    const std::string& preset_salt) {
  if (preset_salt.empty()) return same_text(password, preset_password);
  auto preset_h1 = h1_of_inner_text(preset_password);
  if (!preset_h1) return false;
  auto h1 = compute_permanent_password_h1(password, preset_salt);
  return sodium_memcmp(h1.data(), preset_h1->data(), h1.size()) == 0;
}

// A storage that neither is hashed nor a sealed form that fails to open does not depend on
// the salt, so the salt may change under it.
bool salt_may_change_under(std::string_view storage) {
  if (storage.empty()) return true;
  if (storage.starts_with("01")) return false;
  auto opened = password_security::decrypt_str_or_original(storage);
  return opened.unsealed || opened.renew;
}

}  // namespace

std::string Config::get_auto_password_with_chars(size_t length, std::string_view chars) {
  ensure_sodium();
  std::string text;
  text.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    uint64_t draw = 0;
    randombytes_buf(&draw, sizeof draw);
    // A plain remainder: the tiny bias of 2^64 mod k is accepted.
    text.push_back(chars[draw % chars.size()]);
  }
  return text;
}

bool Config::set_permanent_password(std::string_view password) {
  if (is_disable_change_permanent_password()) return false;
  auto [preset_password, preset_salt] = get_preset_password_storage_and_salt();
  if (!password.empty() && !preset_password.empty() &&
      matches_preset(password, preset_password, preset_salt)) {
    // The device goes on with the preset while nothing is stored locally.
    bool stored_empty =
        STORED_CONFIG.read([](const Config& held) { return held.password.empty(); });
    if (stored_empty) return true;
  }
  STORED_CONFIG.write([&](Config& held) {
    std::string storage;
    if (!password.empty()) {
      if (held.salt.empty()) held.salt = get_auto_password_with_chars(SALT_LENGTH, PASSWORD_CHARS);
      storage = permanent_password::encode_hashed_storage(password, held.salt);
    }
    // A fresh nonce makes every non-empty storage differ from the held one.
    if (storage == held.password) return;
    held.password = std::move(storage);
    held.store();
    // Devices trusted under the old password are trusted no longer.
    set_trusted_devices({});
  });
  return true;
}

std::pair<std::string, std::string> Config::get_local_permanent_password_storage_and_salt() {
  return STORED_CONFIG.read([](const Config& held) { return std::pair(held.password, held.salt); });
}

std::pair<std::string, std::string> Config::get_preset_password_storage_and_salt() {
  return PRESET_VALUES.read([](const SettingsMap& presets) {
    return std::pair(option_or_empty(presets, "password"), option_or_empty(presets, "salt"));
  });
}

bool Config::has_usable_preset_password() {
  auto [preset_password, preset_salt] = get_preset_password_storage_and_salt();
  if (preset_password.empty()) return false;
  return preset_salt.empty() || h1_of_inner_text(preset_password).has_value();
}

bool Config::is_using_preset_password() {
  bool stored_empty = STORED_CONFIG.read([](const Config& held) { return held.password.empty(); });
  return stored_empty && has_usable_preset_password();
}

bool Config::has_permanent_password() {
  auto [storage, salt] = get_local_permanent_password_storage_and_salt();
  if (storage.empty()) return has_usable_preset_password();
  return permanent_password::local_permanent_password_storage_is_usable_for_auth(storage, salt);
}

std::string Config::get_salt() {
  std::string salt = STORED_CONFIG.read([](const Config& held) { return held.salt; });
  if (!salt.empty()) return salt;
  set_salt(get_auto_password_with_chars(SALT_LENGTH, PASSWORD_CHARS));
  // What the record holds now: a salt another thread stored meanwhile would make the one
  // just made worthless for hashing.
  return STORED_CONFIG.read([](const Config& held) { return held.salt; });
}

void Config::set_salt(std::string salt) {
  STORED_CONFIG.write([&](Config& held) {
    if (salt == held.salt) return;
    if (!salt_may_change_under(held.password)) {
      if (!held.salt.empty()) {
        QEL_ERROR(LOG_TARGET, "Refusing to set salt because permanent password is hashed");
        return;
      }
      QEL_WARN(LOG_TARGET, "Salt is empty but permanent password is hashed and salt is empty");
    }
    held.salt = std::move(salt);
    held.store();
  });
}

bool Config::is_disable_change_permanent_password() {
  return is_deployment_switch_on("disable-change-permanent-password");
}

bool Config::is_disable_unlock_pin() { return is_deployment_switch_on("disable-unlock-pin"); }

}  // namespace qel_common::config
