// The store steps of Config and Config2: each works on a copy of the record, brings its
// secrets into their file forms, and writes the copy; the record given never changes.

#include <optional>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/permanent_password.h"
#include "libs/qel_common/src/config/record_file.h"
#include "libs/qel_common/src/config/sealed_field.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/password_security.h"
#include "libs/qel_common/src/process_wide.h"

namespace qel_common::config {
namespace {

// The sealed secrets of a Config2 file, which a store keeps while they still seal the values.
struct SealedSecrets {
  std::string socks_password;  // "" without a proxy setting
  std::string unlock_pin;
};

// The secrets of the Config2 file this process wrote last, and the file's stamp just after:
// while the file still has that stamp, a store takes them from here rather than reading and
// parsing the whole file (its options included) again. Should another process write the file
// between our write and the stamp, only the choice of sealed text suffers: a kept text is
// used only when it unseals to the value being stored.
struct WrittenConfig2 {
  std::string path;
  FileStamp stamp;
  SealedSecrets secrets;
};
constinit ProcessWide<std::optional<WrittenConfig2>> LAST_WRITTEN_CONFIG2;

SealedSecrets sealed_secrets_of(const Config2& record) {
  return {record.socks ? record.socks->password : "", record.unlock_pin};
}

SealedSecrets config2_file_secrets(const std::string& path) {
  const std::optional<FileStamp> stamp = file_stamp(path);
  auto kept = LAST_WRITTEN_CONFIG2.read(
      [&](const std::optional<WrittenConfig2>& last) -> std::optional<SealedSecrets> {
        if (!last || !stamp || last->path != path || last->stamp != *stamp) return std::nullopt;
        return last->secrets;
      });
  if (kept) return std::move(*kept);
  return sealed_secrets_of(Config::load_<Config2>("2"));
}

}  // namespace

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
  const std::string path = Config::file_("2").native();
  const SealedSecrets file = config2_file_secrets(path);
  if (copy.socks) {
    copy.socks->password = keep_encrypted_storage_if_plaintext_unchanged(
        "socks.password", copy.socks->password, file.socks_password);
  }
  copy.unlock_pin =
      keep_encrypted_storage_if_plaintext_unchanged("unlock_pin", copy.unlock_pin, file.unlock_pin);
  if (!write_record_file(copy, "2")) return;
  const std::optional<FileStamp> stamp = file_stamp(path);
  LAST_WRITTEN_CONFIG2.write([&](std::optional<WrittenConfig2>& last) {
    if (stamp) {
      last = WrittenConfig2{path, *stamp, sealed_secrets_of(copy)};
    } else {
      last.reset();
    }
  });
}

}  // namespace qel_common::config
