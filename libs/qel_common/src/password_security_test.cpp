/*
 * Checks the sealing of text secrets and the machine uid look-up that supplies their key. The
 * fixture's FakeDevice lets a test set the uid or make it unreadable, and its CaptureLog records
 * the messages. Values from "another machine" are built with sealed_under, which goes straight to
 * the box and past the functions under test. get_uuid keeps the first uid it reads, so a test that
 * needs its own uid sets it before the first call that seals or unseals.
 */
#include "libs/qel_common/src/password_security.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "libs/hostos/testing/fake_user.h"
#include "libs/qel_common/src/base64.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/machine_uid.h"
#include "libs/qel_common/src/sealed_box.h"

namespace qel_common::password_security {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The "00" form of `plain` sealed under key material of the test's choosing.
std::string sealed_under(std::string_view material, std::string_view plain) {
  sealed_box::SealingKey key(bytes_of(material));
  return "00" + base64::encode(sealed_box::seal(bytes_of(plain), key));
}

class PasswordSecurity : public ::testing::Test {
 protected:
  config::testing::FakeDevice device;
  log::testing::CaptureLog capture{log::Level::Debug};
};

TEST_F(PasswordSecurity, SealedText_IsVersionedBoxUnderTheFirst32BytesOfTheUid) {
  // 37 characters: the 32 that make the key, and "EXTRA", which must have no effect.
  device.machine().set_uid(std::string("0123456789abcdef0123456789abcdefEXTRA"));
  std::string sealed = encrypt_str_or_original("secret", 128);
  ASSERT_TRUE(sealed.starts_with("00"));
  auto raw = base64::decode(std::string_view(sealed).substr(2));
  ASSERT_TRUE(raw);
  // The text takes 6 bytes; the other 41 are one version byte, a 24-byte nonce and a 16-byte tag.
  EXPECT_EQ(raw->size(), 6u + 41u);
  EXPECT_EQ((*raw)[0], 0x01);
  // This key is made without "EXTRA", so its opening the box proves that the tail was cut off.
  sealed_box::SealingKey key(bytes_of("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(sealed_box::open(*raw, key), bytes_of("secret"));

  Decrypted opened = decrypt_str_or_original(sealed);
  EXPECT_EQ(opened.text, "secret");
  EXPECT_TRUE(opened.unsealed);
  EXPECT_FALSE(opened.renew);
  EXPECT_NE(encrypt_str_or_original("secret", 128), sealed);  // a fresh nonce every time
}

TEST_F(PasswordSecurity, ShortUid_IsZeroPaddedToAKey) {
  device.machine().set_uid(std::string("short-uid"));
  // The 9 characters are followed by 23 zero bytes. Sealing under these 32 bytes and opening under
  // the bare uid works only if both give the same key.
  std::string padded("short-uid");
  padded.resize(32, '\0');
  EXPECT_EQ(decrypt_str_or_original(sealed_under(padded, "pin")).text, "pin");
}

TEST_F(PasswordSecurity, LegacyValue_Opens) {
  std::string uid = "0123456789abcdef0123456789abcdef";
  sealed_box::SealingKey key(bytes_of(uid));
  // The legacy form has no version byte and stores no nonce: the nonce is all zeros by agreement,
  // and the decoded text is the bare box.
  std::array<uint8_t, crypto_secretbox_NONCEBYTES> zero{};
  Bytes plain = bytes_of("old pin");
  // crypto_secretbox_easy puts the authentication tag in front of the encrypted text, so the 7
  // bytes of text need a buffer of 23.
  Bytes box(plain.size() + crypto_secretbox_MACBYTES);
  crypto_secretbox_easy(box.data(), plain.data(), plain.size(), zero.data(), key.data());
  Decrypted opened = decrypt_str_or_original("00" + base64::encode(box));
  EXPECT_EQ(opened.text, "old pin");
  EXPECT_TRUE(opened.unsealed);
}

TEST_F(PasswordSecurity, TextsThatDoNotOpen_AreHandedBackWithTheirRenewFlag) {
  std::string foreign = sealed_under("another machine's uid", "secret");
  struct Case {
    std::string text;
    bool renew;
  };
  // The flag follows the form of the text: none of these open, but only the non-empty ones that
  // fail looks_sealed ask to be sealed at the next store. The limit lies between 15 and 16 decoded
  // bytes.
  const Case cases[] = {
      {"", false},
      {"plain", true},
      {"00", true},
      {"00QQ", true},                                // not padded
      {"00QR==", true},                              // not canonical
      {foreign + " ", true},                         // trailing white space breaks strict base64
      {"00" + base64::encode(Bytes(15, 7)), true},   // decodes, but shorter than a tag
      {"00" + base64::encode(Bytes(16, 7)), false},  // looks sealed, does not open
      {foreign, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Decrypted opened = decrypt_str_or_original(c.text);
    EXPECT_EQ(opened.text, c.text);
    EXPECT_FALSE(opened.unsealed);
    EXPECT_EQ(opened.renew, c.renew);
  }
}

TEST_F(PasswordSecurity, SealingWhatLooksSealed_LogsAndKeepsIt) {
  std::string foreign = sealed_under("another machine's uid", "secret");
  // The foreign value cannot be opened here, yet its form alone keeps it from being wrapped a
  // second time.
  EXPECT_EQ(encrypt_str_or_original(foreign, 128), foreign);
  EXPECT_EQ(capture.count("Duplicate encryption!"), 1u);
  EXPECT_EQ(encrypt_str_or_original("", 128), "");
}

TEST_F(PasswordSecurity, MaximumLength_CountsCharactersNotBytes) {
  std::string e_acute = "\xC3\xA9";
  struct Case {
    std::string text;
    bool sealed;
  };
  // The last text is 256 bytes long but has 128 characters, so it is still within the limit; 129
  // letters are one too many and give the empty text.
  const Case cases[] = {
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {[&] {
         std::string t;
         for (int i = 0; i < 128; ++i) t += e_acute;
         return t;
       }(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    std::string sealed = encrypt_str_or_original(c.text, 128);
    EXPECT_EQ(!sealed.empty(), c.sealed);
    if (c.sealed) {
      EXPECT_EQ(decrypt_str_or_original(sealed).text, c.text);
    }
  }
}

TEST_F(PasswordSecurity, UnsealedBytesThatAreNotUtf8_BecomeReplacementCharacters) {
  auto sealed = symmetric_crypt(Bytes{'a', 0xFF, 'b'}, true);
  ASSERT_TRUE(sealed);
  // The byte 0xFF cannot occur in UTF-8 and becomes the three bytes of U+FFFD. The literal is
  // split because a "b" right after the last escape would be read as another of its hex digits.
  EXPECT_EQ(decrypt_str_or_original("00" + base64::encode(*sealed)).text,
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(PasswordSecurity, ValueSealedWhileUidWasUnreadable_OpensOnceItIsBack) {
  device.store_key_pair_in_file();
  // While the look-up fails, get_uuid returns the stored public key and caches nothing, so the uid
  // set further down is still picked up.
  device.machine().fail_uid();
  std::string sealed = encrypt_str_or_original("secret", 128);
  EXPECT_EQ(
      sealed_box::open(*base64::decode(sealed.substr(2)), sealed_box::SealingKey(Bytes(32, 0x42))),
      bytes_of("secret"));
  EXPECT_EQ(decrypt_str_or_original(sealed).text, "secret");  // the public key is the key

  device.machine().set_uid(std::string("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(get_uuid(), bytes_of("0123456789abcdef0123456789abcdef"));
  // The first attempt, under the uid now readable, fails; the second, under the device public key,
  // opens the value.
  Decrypted opened = decrypt_str_or_original(sealed);
  EXPECT_TRUE(opened.unsealed);
  EXPECT_EQ(opened.text, "secret");
}

TEST_F(PasswordSecurity, FallbackKey_ComesFromTheConfigFileWhenNothingIsCached) {
  // Sealed under the public key of a pair that only the Config file holds.
  device.store_key_pair_in_file();
  std::string sealed = sealed_under(std::string(32, 0x42), "pin");
  // Nothing in this test asks for the key pair beforehand, so the second attempt has to fetch the
  // public key from the file.
  EXPECT_EQ(decrypt_str_or_original(sealed).text, "pin");
}

TEST_F(PasswordSecurity, SealingFromManyThreads_EveryValueOpens) {
  std::vector<std::thread> threads;
  // Each thread counts in its own element of a vector that is not resized, so no lock is needed;
  // the counts are read only after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 50; ++i) {
        std::string plain = "value " + std::to_string(t) + "/" + std::to_string(i);
        std::string sealed = encrypt_str_or_original(plain, 128);
        auto opened = decrypt_str_or_original(sealed);
        if (sealed == plain || !opened.unsealed || opened.text != plain) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

// The child process reports through its exit code, since expectations that failed inside it would
// not reach the parent.
TEST(MachineUid, RetryStep_RunsOncePausingAfterEveryFailedAttempt) {
  struct Case {
    std::string user_name;
    size_t attempts;
  };
  // The third name needs its explicit length, as a C string would end at the first zero byte; with
  // the trailing zeros stripped it counts as root. The last is not UTF-8, so it is taken as
  // "unknown" and gets 8 attempts.
  const Case cases[] = {{"tester", 8}, {"root", 16}, {std::string("root\0\0", 6), 16}, {"\xFF", 8}};
  // The look-ups come to the attempts plus 2: the first get_uuid runs the retry step and then
  // looks once more, and the second call only looks once. For root that makes 18 look-ups but 16
  // pauses.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.user_name));
    // Each case needs a process of its own: the step runs once per process.
    EXPECT_EXIT(
        {
          config::testing::FakeDevice device;
          hostos::testing::Override<hostos::User> user(
              std::make_unique<hostos::testing::FakeUser>(device.home().dir(), c.user_name));
          log::testing::CaptureLog capture{log::Level::Debug};
          device.store_key_pair_in_file();
          device.machine().fail_uid();
          get_uuid();
          get_uuid();
          bool ok = device.sleeper().pauses() == std::vector<std::chrono::milliseconds>(
                                                     c.attempts, std::chrono::milliseconds(50)) &&
                    capture.contains("Failed to get machine uid in macOS retry #0: ") &&
                    capture.contains("Failed to get machine uid in macOS retry #" +
                                     std::to_string(c.attempts - 1) + ": ") &&
                    !capture.contains("retry #" + std::to_string(c.attempts) + ":") &&
                    device.machine().uid_lookups() == static_cast<int>(c.attempts) + 2;
          std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(MachineUid, FailedLookups_AreLoggedAtMost30Times) {
  config::testing::FakeDevice device;
  log::testing::CaptureLog capture{log::Level::Debug};
  config::KeyPair pair = device.store_key_pair_in_file();
  device.machine().fail_uid();
  // Ten calls more than the limit of 30. The count of logged failures belongs to the process, so
  // this relies on none having been logged before.
  for (int i = 0; i < 40; ++i) get_uuid();
  size_t logged = 0;
  for (const auto& message : capture.messages()) {
    // The colon right after "uid" leaves out the retry step's own messages, which go on with "in
    // macOS retry" and do not use up the limit.
    if (message.starts_with("Failed to get machine uid: ")) ++logged;
  }
  EXPECT_EQ(logged, 30u);
  // Only the logging stops at the limit; a later call still gives the public key.
  EXPECT_EQ(get_uuid(), pair.second);
}

TEST(MachineUid, FirstUidRead_StaysForTheProcess) {
  config::testing::FakeDevice device;
  device.machine().set_uid(std::string("first"));
  EXPECT_EQ(get_uuid(), bytes_of("first"));
  // The cache keeps its first value, so the key material cannot change under values already sealed
  // by this process.
  device.machine().set_uid(std::string("second"));
  EXPECT_EQ(get_uuid(), bytes_of("first"));
}

}  // namespace
}  // namespace qel_common::password_security
