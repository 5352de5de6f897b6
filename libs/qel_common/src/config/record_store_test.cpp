// The store steps of Config and Config2 (with the field sealing they share).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "libs/qel_common/src/base64.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/permanent_password.h"
#include "libs/qel_common/src/config/record_file.h"
#include "libs/qel_common/src/config/sealed_field.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/password_security.h"

namespace qel_common::config {
namespace {

using password_security::decrypt_str_or_original;
using password_security::encrypt_str_or_original;

// The raw text on disk, read without the TOML reader, so that a test can search it for a plain
// secret.
std::string file_text(std::string_view suffix) {
  std::ifstream in(Config::file_(suffix));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// gtest builds a new fixture for each test, so captured messages don't carry over. Members are
// built in declared order: the device comes first and goes last.
class RecordStore : public ::testing::Test {
 protected:
  testing::FakeDevice device;
  log::testing::CaptureLog capture{log::Level::Debug};
};

TEST_F(RecordStore, Config_SealsIdAndKeepsItsSealedCopyWhileItSealsTheSameId) {
  Config record;
  record.id = "123456789";
  record.store();
  Config stored = Config::load_<Config>("");
  // The store clears the plain id in its copy before writing, so the file carries the id in enc_id
  // alone.
  EXPECT_EQ(stored.id, "");
  EXPECT_EQ(decrypt_str_or_original(stored.enc_id).text, "123456789");
  EXPECT_EQ(file_text("").find("123456789"), std::string::npos);

  // The store compares the id with the record's own enc_id, not with the file's. The first store
  // changed just its copy, so the sealed text has to be put into the record before it can be kept.
  record.enc_id = stored.enc_id;
  record.store();
  EXPECT_EQ(Config::load_<Config>("").enc_id, stored.enc_id);  // byte for byte

  // The sealed text still opens, but to the old id, so the store must seal again rather than write
  // a pair that disagrees.
  record.id = "987654321";  // enc_id now seals another id
  record.store();
  EXPECT_EQ(decrypt_str_or_original(Config::load_<Config>("").enc_id).text, "987654321");
}

TEST_F(RecordStore, Config_PlainPasswordSealedOnceThenKept) {
  Config record;
  record.id = "1";
  record.password = "plain password";
  record.store();
  std::string first = Config::load_<Config>("").password;
  ASSERT_TRUE(password_security::looks_sealed(first));
  EXPECT_EQ(decrypt_str_or_original(first).text, "plain password");

  // The record still holds the plain password. Unlike the id, the sealed text to keep comes from
  // the file, so a second store writes the same bytes without the record having changed.
  record.store();
  EXPECT_EQ(Config::load_<Config>("").password, first);

  record.password = "another password";
  record.store();
  std::string changed = Config::load_<Config>("").password;
  EXPECT_NE(changed, first);
  EXPECT_EQ(decrypt_str_or_original(changed).text, "another password");
}

// What counts here is the password the stored text opens to. The test leaves open whether the
// sealed bytes stay the same.
TEST_F(RecordStore, Config_SealedPasswordInMemory_IsStoredAsTheSamePassword) {
  Config record;
  record.password = encrypt_str_or_original("pw", 128);
  record.store();
  EXPECT_EQ(decrypt_str_or_original(Config::load_<Config>("").password).text, "pw");
}

TEST_F(RecordStore, Config_HashedPasswordWrittenUnchanged_InvalidOneCleared) {
  // Hashed storage is built by hand in two layers: "00" and the base64 of the hash are sealed,
  // then "01" goes before the base64 of the sealed bytes. The store finds a hash in it and so
  // doesn't seal it as a plain password.
  std::string inner =
      "00" + base64::encode(permanent_password::compute_permanent_password_h1("pw", "salt"));
  auto sealed =
      password_security::symmetric_crypt(std::vector<uint8_t>(inner.begin(), inner.end()), true);
  std::string hashed = "01" + base64::encode(*sealed);

  Config record;
  record.password = hashed;
  record.salt = "salt";
  record.store();
  Config stored = Config::load_<Config>("");
  EXPECT_EQ(stored.password, hashed);
  EXPECT_EQ(stored.salt, "salt");

  // Without its salt the hash fails validation. The store then clears both password and salt in
  // its copy, logs the reason, and still writes the record.
  record.salt = "";
  record.store();
  stored = Config::load_<Config>("");
  EXPECT_EQ(stored.password, "");
  EXPECT_EQ(stored.salt, "");
  EXPECT_EQ(capture.count("Clearing invalid permanent password storage before storing config: "
                          "Permanent password hash storage requires a non-empty salt"),
            1u);
  EXPECT_EQ(record.password, hashed);  // the record itself is never changed
}

TEST_F(RecordStore, OverlongValues_AreStoredEmptyAndLoggedByFieldName) {
  // 129 characters is one more than the limit of 128, so this is the shortest id that is refused.
  std::string long_id(129, '7');
  Config record;
  record.id = long_id;
  record.store();
  EXPECT_EQ(Config::load_<Config>("").enc_id, "");
  EXPECT_EQ(capture.count("Value of id is too long to store (129 characters, limit 128); it is "
                          "stored empty"),
            1u);
  // A message may name the field and its length, but must not repeat the value.
  for (const auto& message : capture.messages()) {
    EXPECT_EQ(message.find(long_id), std::string::npos);
  }

  // The pin is sealed through keep_encrypted_storage_if_plaintext_unchanged rather than by a
  // direct seal_field call as the id is, and the same limit has to hold on that way.
  Config2 second;
  second.unlock_pin = std::string(200, 'p');
  second.store();
  EXPECT_EQ(Config::load_<Config2>("2").unlock_pin, "");
  EXPECT_TRUE(capture.contains("Value of unlock_pin is too long to store (200 characters"));
}

TEST_F(RecordStore, Config2_SealsPinAndProxyPasswordAndKeepsThemWhileUnchanged) {
  Config2 record;
  record.unlock_pin = "1234";
  record.socks = Socks5Server{"proxy:1080", "user", "proxy secret"};
  record.options.set("key", "value");
  record.store();
  Config2 stored = Config::load_<Config2>("2");
  ASSERT_TRUE(stored.socks);
  // Both secrets must be sealed texts that really open. Comparing the opened text alone would also
  // pass for a value written plain, since decrypt_str_or_original can hand back its input.
  for (const std::string* sealed : {&stored.unlock_pin, &stored.socks->password}) {
    EXPECT_TRUE(decrypt_str_or_original(*sealed).unsealed) << *sealed;
  }
  EXPECT_EQ(decrypt_str_or_original(stored.unlock_pin).text, "1234");
  EXPECT_EQ(decrypt_str_or_original(stored.socks->password).text, "proxy secret");
  EXPECT_EQ(stored.socks->proxy, "proxy:1080");
  EXPECT_EQ(stored.options, record.options);
  EXPECT_EQ(file_text("2").find("proxy secret"), std::string::npos);

  // The record still holds plain values, so equal sealed texts show that the store reused those of
  // its previous write.
  record.store();
  Config2 again = Config::load_<Config2>("2");
  EXPECT_EQ(again.unlock_pin, stored.unlock_pin);
  EXPECT_EQ(again.socks->password, stored.socks->password);

  // Each secret is judged by itself: a new pin gets a new sealed text while the proxy password
  // keeps its old one.
  record.unlock_pin = "4321";
  record.store();
  Config2 changed = Config::load_<Config2>("2");
  EXPECT_NE(changed.unlock_pin, stored.unlock_pin);
  EXPECT_EQ(changed.socks->password, stored.socks->password);
}

// A store remembers the sealed texts it wrote, but they count only while the file is the one it
// wrote: after another writer replaced the file, the file's own sealed texts are kept.
TEST_F(RecordStore, Config2_FileRewrittenByAnotherWriter_ItsSealedTextsAreKept) {
  Config2 record;
  record.unlock_pin = "1234";
  record.store();
  Config2 other = Config::load_<Config2>("2");
  const std::string ours = other.unlock_pin;
  // Sealing the same pin again gives a different text, as the assertion below checks, so the two
  // writers' texts can be told apart.
  other.unlock_pin = encrypt_str_or_original("1234", 128);
  ASSERT_NE(other.unlock_pin, ours);
  // Writing directly goes around Config2::store, so the secrets remembered from the first store
  // stay in place with a stamp that should no longer match the file.
  write_record_file(other, "2");
  record.store();
  EXPECT_EQ(Config::load_<Config2>("2").unlock_pin, other.unlock_pin);
}

TEST_F(RecordStore, Config2_TrustedDevicesWrittenAsHeldAndNoProxyTableWhenAbsent) {
  Config2 record;
  // Config2::store has no sealing step for this field, so the text must come back byte for byte.
  record.trusted_devices = encrypt_str_or_original("[]", 1048576);
  record.store();
  Config2 stored = Config::load_<Config2>("2");
  EXPECT_EQ(stored.trusted_devices, record.trusted_devices);
  EXPECT_FALSE(stored.socks);
  EXPECT_EQ(file_text("2").find("[socks]"), std::string::npos);
}

TEST_F(RecordStore, KeptSealedText_OnlyWhileItOpensToTheSameValue) {
  std::string stored = encrypt_str_or_original("pin", 128);
  EXPECT_EQ(keep_encrypted_storage_if_plaintext_unchanged("unlock_pin", "pin", stored), stored);
  std::string other = keep_encrypted_storage_if_plaintext_unchanged("unlock_pin", "pin2", stored);
  EXPECT_EQ(decrypt_str_or_original(other).text, "pin2");
  // An empty value stays empty even though a sealed one is stored, so clearing a pin also clears
  // it in the file.
  EXPECT_EQ(keep_encrypted_storage_if_plaintext_unchanged("unlock_pin", "", stored), "");
  // A stored plain text is never kept: it is sealed now.
  std::string sealed = keep_encrypted_storage_if_plaintext_unchanged("unlock_pin", "pin", "pin");
  EXPECT_EQ(decrypt_str_or_original(sealed).text, "pin");
  // Sealing anew is a normal outcome, so none of these calls may log anything.
  EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
}  // namespace qel_common::config
