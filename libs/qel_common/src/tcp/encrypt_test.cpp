/*
 * Expected bytes come from a direct libsodium call with the same key and a chosen counter, so seal
 * and dec are each checked against the library and not against each other. Naming the counter
 * shows that the increment comes first: an object starting at 0 uses 1 for its first frame. The
 * nonce layout has its own test, because the reference relies on Encrypt::nonce too.
 */
#include "libs/qel_common/src/tcp/encrypt.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace qel_common::tcp {
namespace {

// The bytes run from 0xA0 to 0xBF. A fixed key makes results repeatable, and a non-zero one can be
// told from a wiped key.
Encrypt::Key test_key() {
  Encrypt::Key key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
  return key;
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// What libsodium itself makes of `plain` under the nonce of `counter`.
std::vector<uint8_t> reference_seal(const std::vector<uint8_t>& plain, uint64_t counter) {
  const auto nonce = Encrypt::nonce(counter);
  std::vector<uint8_t> sealed(plain.size() + TAG_BYTES);
  crypto_secretbox_easy(sealed.data(), plain.data(), plain.size(), nonce.data(), test_key().data());
  return sealed;
}

TEST(EncryptNonce, Counter_IsLittleEndianThenZeros) {
  const auto nonce = Encrypt::nonce(0x0102030405060708);
  // The 16 elements left out are zero-initialised, so the comparison covers the zero tail as well.
  const Encrypt::Nonce expected = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(nonce, expected);
}

TEST(EncryptSeal, EachPayload_UsesTheNextCounter) {
  // From 41 the first seal uses 42. The empty payload takes a number like any other, so "hi" gets
  // 43.
  Encrypt encrypt(test_key(), 41);
  EXPECT_EQ(encrypt.seal({}), reference_seal({}, 42));
  EXPECT_EQ(encrypt.seal(bytes_of("hi")), reference_seal(bytes_of("hi"), 43));
  EXPECT_EQ(encrypt.send_counter(), 43u);
  EXPECT_EQ(encrypt.receive_counter(), 0u);
}

TEST(EncryptDec, Frames_OpenOrFailAndMoveTheCounterAsTheirSizeSays) {
  struct Row {
    std::string name;
    std::vector<uint8_t> frame;
    bool opens;
    std::vector<uint8_t> after;  // the buffer once `dec` returned
    uint64_t counter;            // the receive counter afterwards, from 10
  };
  const std::vector<uint8_t> garbage(15, 0x55);
  // Each row starts with the receive counter at 10, so a frame of more than one byte is tried
  // under 11. The one sealed under 12 fails, keeps its bytes and still leaves the counter at 11.
  const std::vector<Row> rows = {
      {"empty frame", {}, true, {}, 10},
      {"one byte", {0x7F}, true, {0x7F}, 10},
      {"shorter than the tag", garbage, false, garbage, 11},
      {"sealed with the next counter", reference_seal(bytes_of("ok"), 11), true, bytes_of("ok"),
       11},
      {"sealed with the empty payload", reference_seal({}, 11), true, {}, 11},
      {"sealed with a later counter", reference_seal(bytes_of("ok"), 12), false,
       reference_seal(bytes_of("ok"), 12), 11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Encrypt encrypt(test_key(), 0, 10);
    std::vector<uint8_t> frame = row.frame;
    const auto opened = encrypt.dec(frame);
    EXPECT_EQ(static_cast<bool>(opened), row.opens);
    if (!opened) {
      EXPECT_EQ(opened.error().message(), "decryption error");
    }
    EXPECT_EQ(frame, row.after);
    EXPECT_EQ(encrypt.receive_counter(), row.counter);
  }
}

TEST(EncryptDec, AfterAFailedFrame_TheNextOpensWithTheFollowingCounter) {
  Encrypt encrypt(test_key());
  // Five bytes are too short to hold a tag, yet they use up counter 1, so the next frame has to be
  // sealed under 2.
  std::vector<uint8_t> injected(5, 1);
  EXPECT_FALSE(encrypt.dec(injected));
  std::vector<uint8_t> next = reference_seal(bytes_of("next"), 2);
  EXPECT_TRUE(encrypt.dec(next));
  EXPECT_EQ(next, bytes_of("next"));
}

TEST(Encrypt, Moved_TheSourceKeyIsWiped) {
  // Both objects hold counter 0 after the move, since wiping clears just the key. Each seal below
  // therefore uses counter 1, and the key alone makes the difference.
  Encrypt source(test_key());
  Encrypt target(std::move(source));
  // A wiped key is all zeros: what it seals differs from what the real key seals.
  EXPECT_NE(source.seal(bytes_of("x")), reference_seal(bytes_of("x"), 1));
  EXPECT_EQ(target.seal(bytes_of("x")), reference_seal(bytes_of("x"), 1));
}

}  // namespace
}  // namespace qel_common::tcp
