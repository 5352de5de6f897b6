/*
 * Tests the storage forms at the level of their text. The helpers build each layer by hand, sealed
 * with this machine's key or with another one, so damaged and foreign variants are as easy to make
 * as valid ones. Decoding, usability and validation then run over tables of such texts. They can
 * differ on one text: a "01" storage sealed elsewhere yields no hash, yet the other two take it
 * for a plain password.
 */
#include "libs/qel_common/src/config/permanent_password.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/qel_common/src/base64.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/password_security.h"
#include "libs/qel_common/src/sealed_box.h"

namespace qel_common::config::permanent_password {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// `prefix` + base64 of `inner` sealed on this machine.
std::string sealed_with_prefix(std::string_view prefix, std::string_view inner) {
  auto sealed = password_security::symmetric_crypt(bytes_of(inner), true);
  return std::string(prefix) + base64::encode(*sealed);
}

std::string inner_text(std::string_view password, std::string_view salt) {
  return "00" + base64::encode(compute_permanent_password_h1(password, salt));
}

// Builds the text layer by layer without `encode_hashed_storage`, so the decoder is checked
// against the format and not against its own counterpart.
std::string hashed_storage(std::string_view password, std::string_view salt) {
  return sealed_with_prefix("01", inner_text(password, salt));
}

// The key comes from other bytes than this machine's, so the result has the right shape but does
// not open here.
std::string foreign_sealed(std::string_view prefix, std::string_view plain) {
  sealed_box::SealingKey key(bytes_of("another machine"));
  return std::string(prefix) + base64::encode(sealed_box::seal(bytes_of(plain), key));
}

class PermanentPassword : public ::testing::Test {
 protected:
  testing::FakeDevice device;
  log::testing::CaptureLog capture{log::Level::Debug};
};

TEST_F(PermanentPassword, H1_IsSha256OfPasswordThenSalt) {
  // SHA-256("abc"), the FIPS 180-2 example.
  const std::string expected = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
  // Both splits feed the same bytes "abc" to the hash, so they must give the same h1.
  EXPECT_EQ(base64::encode(compute_permanent_password_h1("a", "bc")), expected);
  EXPECT_EQ(base64::encode(compute_permanent_password_h1("", "abc")), expected);
}

TEST_F(PermanentPassword, HashedStorage_Is118CharactersAndDecodesToH1) {
  std::string storage = hashed_storage("pw", "salt");
  // 32 bytes make 44 base64 characters, plus 2 for the prefix. Sealed, these 46 bytes grow by
  // about 40; the 116 base64 characters that result and the outer prefix make 118.
  EXPECT_EQ(inner_text("pw", "salt").size(), 46u);
  EXPECT_EQ(storage.size(), 118u);
  EXPECT_EQ(decode_permanent_password_h1_from_storage(storage),
            compute_permanent_password_h1("pw", "salt"));
  auto inner = decrypt_permanent_password_str_or_original(storage);
  EXPECT_TRUE(inner.unsealed);
  EXPECT_EQ(inner.text, inner_text("pw", "salt"));
}

TEST_F(PermanentPassword, StoragesWithoutAValidHash_DecodeToNothing) {
  // The cases fail at different layers: some lack the "01" in front, "01" alone and the foreign
  // text do not open, and the others open to something that is not "00" with exactly 32 bytes.
  const std::string cases[] = {
      "",
      "0",
      "01",
      "plain",
      sealed_with_prefix("00", inner_text("pw", "salt")),  // the inner text under "00"
      sealed_with_prefix("01", "pw"),                      // no "00" inside
      sealed_with_prefix("01", "00" + base64::encode(Bytes(31, 1))),
      sealed_with_prefix("01", "00" + base64::encode(Bytes(33, 1))),
      foreign_sealed("01", inner_text("pw", "salt")),
  };
  for (const std::string& storage : cases) {
    SCOPED_TRACE(storage);
    EXPECT_EQ(decode_permanent_password_h1_from_storage(storage), std::nullopt);
  }
}

TEST_F(PermanentPassword, UsableForAuth_FollowsTheFirstRuleThatApplies) {
  struct Case {
    std::string storage;
    std::string salt;
    bool usable;
    std::string logged;
  };
  // The empty salts matter: a "01" text that opens to a hash is refused without one, so the
  // foreign "01" text passing with an empty salt shows that it was not treated as a hash.
  const Case cases[] = {
      {"", "salt", false, ""},
      {hashed_storage("pw", "salt"), "salt", true, ""},
      {hashed_storage("pw", "salt"), "", false, ""},
      {sealed_with_prefix("01", "pw"), "salt", false,
       "Permanent password storage looks current but cannot be decoded as a hash"},
      {foreign_sealed("00", "pw"), "", false,
       "Permanent password storage looks encrypted but cannot be decrypted"},
      {sealed_with_prefix("00", "pw"), "", true, ""},
      {foreign_sealed("01", inner_text("pw", "salt")), "", true, ""},  // counts as plain
      {"01", "", true, ""},
      {"00", "", true, ""},
      {"x", "", true, ""},
      {"plain password", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storage);
    capture.clear();
    EXPECT_EQ(local_permanent_password_storage_is_usable_for_auth(c.storage, c.salt), c.usable);
    // Compares the whole list, so a case without an expected line also proves that nothing was
    // logged.
    EXPECT_EQ(capture.messages(),
              c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
  }
}

TEST_F(PermanentPassword, Validation_UnsealsPlainFormsAndRefusesUnusableOnes) {
  struct Case {
    std::string storage;
    std::string salt;
    std::string error;  // empty: success
    std::string after;
  };
  // Kept in variables because sealing is randomised: a second call would give another text, and
  // the check that the storage stays unchanged would fail.
  std::string hashed = hashed_storage("pw", "salt");
  std::string foreign_hashed = foreign_sealed("01", inner_text("pw", "salt"));
  // `after` is compared only on success, so it is left empty in the cases that expect an error. Of
  // the accepted texts only the "00" form that opens is rewritten; a valid hash stays sealed.
  const Case cases[] = {
      {"", "", "", ""},
      {"0", "", "", "0"},
      {sealed_with_prefix("00", "pw"), "", "", "pw"},
      {foreign_sealed("00", "pw"), "", "Invalid permanent password encrypted hash storage", ""},
      {"00abc", "", "", "00abc"},
      {hashed, "salt", "", hashed},
      {hashed, "", "Permanent password hash storage requires a non-empty salt", ""},
      {sealed_with_prefix("01", "pw"), "salt", "Invalid permanent password encrypted hash storage",
       ""},
      {foreign_hashed, "", "", foreign_hashed},
      {"plain", "", "", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storage);
    Config record;
    record.password = c.storage;
    record.salt = c.salt;
    auto result = Config::validate_or_decrypt_permanent_password_storage(record);
    if (c.error.empty()) {
      ASSERT_TRUE(result);
      EXPECT_EQ(record.password, c.after);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), c.error);
    }
  }
  // The capture is not cleared between cases, so this covers the whole table: validation reports
  // through its result and leaves logging to the caller.
  EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
}  // namespace qel_common::config::permanent_password
