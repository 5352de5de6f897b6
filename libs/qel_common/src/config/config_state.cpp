#include "libs/qel_common/src/config/config_state.h"

#include <utility>

#include "libs/qel_common/src/config/key_pair.h"
#include "libs/qel_common/src/config/trusted_devices.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/password_security.h"

namespace qel_common::config {
namespace {

constexpr std::string_view LOG_TARGET = "qel_common::config";
constexpr int ID_GENERATION_ATTEMPTS = 3;

using password_security::decrypt_str_or_original;

}  // namespace

Config load_stored_config() {
  Config record = Config::load_<Config>("");
  if (auto checked = Config::validate_or_decrypt_permanent_password_storage(record); !checked) {
    QEL_ERROR(LOG_TARGET, "Failed to validate or decrypt permanent password storage: {}",
              checked.error());
  }
  // A sealed copy that opens never asks to be renewed, so nothing is stored for it.
  if (auto sealed_id = decrypt_str_or_original(record.enc_id); sealed_id.unsealed) {
    record.id = std::move(sealed_id.text);
    return record;
  }
  if (!record.id.empty() && record.enc_id.empty() && !decrypt_str_or_original(record.id).unsealed) {
    // A plain id from an older file: the store seals it and leaves it out of the file.
    record.store();
    return record;
  }
  QEL_WARN(LOG_TARGET, "ID is invalid, generating new one");
  for (int attempt = 0; attempt < ID_GENERATION_ATTEMPTS; ++attempt) {
    if (auto id = Config::gen_id()) {
      record.id = std::move(*id);
      record.store();
      break;
    }
    QEL_ERROR(LOG_TARGET, "Failed to generate new id");
  }
  return record;
}

Config2 load_stored_config2() {
  Config2 record = Config::load_<Config2>("2");
  bool renew = false;
  auto unseal_in_place = [&](std::string& field) {
    auto opened = decrypt_str_or_original(field);
    field = std::move(opened.text);
    renew = renew || opened.renew;
  };
  if (record.socks) unseal_in_place(record.socks->password);
  unseal_in_place(record.unlock_pin);
  if (renew) record.store();
  return record;
}

Config Config::get() { return STORED_CONFIG.get(); }

bool Config::set(Config record) {
  bool replaced = false;
  std::optional<KeyPair> new_pair;  // the pair the cache must agree with after the replacement
  STORED_CONFIG.write([&](Config& held) {
    if (held == record) return;
    // The cache may hold a pair read back from a file whose last store failed, so it must agree
    // with every new record's pair. Except while neither record has a pair yet: then the cache
    // may hold a pair generated during this very store whose writer thread has not stored it.
    auto no_pair = [](const KeyPair& pair) { return pair.first.empty() && pair.second.empty(); };
    if (!no_pair(held.key_pair) || !no_pair(record.key_pair)) new_pair = record.key_pair;
    held = std::move(record);
    held.store();
    replaced = true;
  });
  // Taken only after STORED_CONFIG is released: the order is always record, then cache.
  if (new_pair) invalidate_key_pair_cache_unless(*new_pair);
  return replaced;
}

Config2 Config2::get() { return STORED_CONFIG2.get(); }

bool Config2::set(Config2 record) {
  return STORED_CONFIG2.write([&](Config2& held) {
    if (held == record) return false;
    bool devices_changed = held.trusted_devices != record.trusted_devices;
    held = std::move(record);
    held.store();
    if (devices_changed) invalidate_trusted_device_cache();
    return true;
  });
}

}  // namespace qel_common::config
