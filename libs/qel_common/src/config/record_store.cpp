// The store steps of Config and Config2: each works on a copy of the record, brings its
// secrets into their file forms, and writes the copy; the record given never changes.

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/permanent_password.h"
#include "libs/qel_common/src/config/record_file.h"
#include "libs/qel_common/src/config/sealed_field.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/password_security.h"

namespace qel_common::config {

void Config::store() const {
  Config copy = *this;
  if (auto checked = validate_or_decrypt_permanent_password_storage(copy); !checked) {
    QEL_ERROR("qel_common::config",
              "Clearing invalid permanent password storage before storing config: {}",
              checked.error());
    copy.password.clear();
    copy.salt.clear();
  } else if (!copy.password.empty() &&
             !permanent_password::decode_permanent_password_h1_from_storage(copy.password)) {
    Config file = load_<Config>("");
    copy.password =
        keep_encrypted_storage_if_plaintext_unchanged("password", copy.password, file.password);
  }
  auto sealed_id = password_security::decrypt_str_or_original(copy.enc_id);
  if (!sealed_id.unsealed || sealed_id.text != copy.id) {
    copy.enc_id = seal_field("id", copy.id, MAX_SEALED_FIELD_CHARS);
  }
  copy.id.clear();
  write_record_file(copy, "");
}

void Config2::store() const {
  Config2 copy = *this;
  Config2 file = Config::load_<Config2>("2");
  if (copy.socks) {
    copy.socks->password = keep_encrypted_storage_if_plaintext_unchanged(
        "socks.password", copy.socks->password, file.socks ? file.socks->password : "");
  }
  copy.unlock_pin =
      keep_encrypted_storage_if_plaintext_unchanged("unlock_pin", copy.unlock_pin, file.unlock_pin);
  write_record_file(copy, "2");
}

}  // namespace qel_common::config
