/*
 * Compares fingerprints with exact texts, from the empty key to a full 32-byte one.
 */
#include "src/common/fingerprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace libtessavar::common {
namespace {

TEST(PkToFingerprint, Keys_GiveGroupsOfFourDigits) {
  struct Row {
    std::vector<uint8_t> key;
    std::string fingerprint;
  };
  // The five-byte key leaves a short last group, and "0f" shows that a leading zero digit is kept.
  const Row rows[] = {
      {{}, ""},
      {{0x0f}, "0f"},
      {{0x01, 0xab}, "01ab"},
      {{0x01, 0xab, 0xff, 0x00, 0x10}, "01ab ff00 10"},
      {{0xde, 0xad, 0xbe, 0xef}, "dead beef"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fingerprint);
    EXPECT_EQ(pk_to_fingerprint(row.key), row.fingerprint);
  }
}

TEST(PkToFingerprint, Ed25519PublicKey_GivesSixteenGroups) {
  std::vector<uint8_t> key(32);
  // The largest value is 31 * 8 = 248, which fits a byte, so all 32 bytes differ and a swapped or
  // lost one would show.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 8);
  EXPECT_EQ(pk_to_fingerprint(key),
            "0008 1018 2028 3038 4048 5058 6068 7078 8088 9098 a0a8 b0b8 c0c8 d0d8 e0e8 f0f8");
}

}  // namespace
}  // namespace libtessavar::common
