/*
 * Checks the sealed layout byte by byte, how key material becomes a key, and that damaged or
 * foreign values do not open. legacy_seal makes values in the old layout, which seal cannot write,
 * so that the fallback in open can be tested.
 */
#include "libs/qel_common/src/sealed_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel_common::sealed_box {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

const Bytes MATERIAL = bytes_of("0123456789abcdef0123456789abcdef");

// The legacy layout: the secret box under a nonce of zeros, no version byte.
Bytes legacy_seal(const Bytes& plain, const Bytes& material) {
  SealingKey key(material);
  std::array<uint8_t, crypto_secretbox_NONCEBYTES> zero{};
  Bytes box(plain.size() + crypto_secretbox_MACBYTES);
  crypto_secretbox_easy(box.data(), plain.data(), plain.size(), zero.data(), key.data());
  return box;
}

TEST(SealedBox, Seal_WritesVersionFreshNonceAndBox) {
  SealingKey key(MATERIAL);
  Bytes plain = bytes_of("secret");
  Bytes first = seal(plain, key);
  Bytes second = seal(plain, key);
  // The 41 bytes are 1 for the version, 24 for the nonce and 16 for the tag.
  ASSERT_EQ(first.size(), plain.size() + 41);
  EXPECT_EQ(first[0], 0x01);
  EXPECT_NE(Bytes(first.begin() + 1, first.begin() + 25),
            Bytes(second.begin() + 1, second.begin() + 25));

  Bytes box(plain.size() + crypto_secretbox_MACBYTES);
  // The secret box gives the same bytes for the same key, nonce and text, so sealing again under
  // the nonce read from first must reproduce everything from offset 25 on.
  crypto_secretbox_easy(box.data(), plain.data(), plain.size(), first.data() + 1, key.data());
  EXPECT_EQ(Bytes(first.begin() + 25, first.end()), box);
  EXPECT_EQ(open(first, key), plain);
  EXPECT_EQ(open(second, key), plain);
}

TEST(SealedBox, Key_IsTruncatedOrZeroPaddedMaterial) {
  Bytes plain = bytes_of("x");
  Bytes longer = MATERIAL;
  // A 33rd byte, which the key must ignore.
  longer.push_back('!');
  EXPECT_EQ(open(seal(plain, SealingKey(longer)), SealingKey(MATERIAL)), plain);

  Bytes shorter = bytes_of("short");
  Bytes padded = shorter;
  padded.resize(32, 0);
  EXPECT_EQ(open(seal(plain, SealingKey(shorter)), SealingKey(padded)), plain);
}

TEST(SealedBox, LegacyLayout_Opens) {
  Bytes plain = bytes_of("legacy value");
  EXPECT_EQ(open(legacy_seal(plain, MATERIAL), SealingKey(MATERIAL)), plain);
  // An empty text makes a box of just the 16 tag bytes; it opens to an empty value, which differs
  // from nothing.
  EXPECT_EQ(open(legacy_seal({}, MATERIAL), SealingKey(MATERIAL)), Bytes{});
}

TEST(SealedBox, LegacyValueThatLooksVersioned_OpensAsLegacy) {
  // A legacy value of 41 bytes or more whose first byte happens to be 0x01 fails as the
  // current layout and must still open as a legacy one.
  Bytes found;
  Bytes plain;
  // About one box in 256 starts with 0x01, so this many tries practically always find one. Key,
  // nonce and texts are fixed, so each run finds the same.
  for (int i = 0; i < 100000 && found.empty(); ++i) {
    plain = bytes_of("plain text of some length #" + std::to_string(i));
    Bytes candidate = legacy_seal(plain, MATERIAL);
    if (candidate[0] == 0x01) found = candidate;
  }
  ASSERT_FALSE(found.empty());
  // Below 41 bytes open would skip the current layout, and the fallback after a failed tag would
  // go untested. The shortest candidate has 28 + 16 = 44 bytes.
  ASSERT_GE(found.size(), 41u);
  EXPECT_EQ(open(found, SealingKey(MATERIAL)), plain);
}

TEST(SealedBox, WrongKeyOrDamage_DoesNotOpen) {
  SealingKey key(MATERIAL);
  Bytes sealed = seal(bytes_of("secret"), key);
  EXPECT_EQ(open(sealed, SealingKey(bytes_of("another key"))), std::nullopt);
  Bytes damaged = sealed;
  damaged.back() ^= 1;
  EXPECT_EQ(open(damaged, key), std::nullopt);
  // These inputs are shorter than a tag, so neither layout can hold them.
  for (size_t n = 0; n < 16; ++n) EXPECT_EQ(open(Bytes(n, 0x01), key), std::nullopt);
}

}  // namespace
}  // namespace qel_common::sealed_box
