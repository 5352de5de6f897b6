/*
 * Parses frames given in hex and compares their one-line text with the exact expected line, then
 * does the same for the names of the NAT types.
 */
#include "libs/qel_common/src/protos/rendezvous/debug_text.h"

#include <gtest/gtest.h>

#include "libs/qel_common/src/hex.h"
#include "libs/qel_common/src/protos/rendezvous/codec.h"

namespace qel_common::protos::rendezvous {
namespace {

TEST(RendezvousDebugText, Frames_ShowWhatTheyCarry) {
  // In the last row the inner length 7 covers 3d01000000 and 3805, so #7 belongs to the nested
  // request, while 0801 lies behind it and shows up as #1 of the outer message. The row with 3000
  // shows a chosen bool printed although it is false.
  const struct {
    const char* frame;
    const char* text;
  } CASES[] = {
      {"", "RendezvousMessage {}"},
      {"a20100", "RendezvousMessage { test_nat_request: TestNatRequest {} }"},
      {"aa010e08fca40112080803120161120162",
       "RendezvousMessage { test_nat_response: TestNatResponse { port: 21116, config_update: "
       "ConfigUpdate { serial: 3, rendezvous_servers: [\"a\", \"b\"] } } }"},
      {"5a055a017a3000",
       "RendezvousMessage { punch_hole_response: PunchHoleResponse { bytes_11: b\"z\", bool_6: "
       "false } }"},
      {"ca01060a000a0200ff",
       "RendezvousMessage { key_exchange: RendezvousKeyExchange { bytes_list_1: [b\"\", "
       "b\"\\x00\\xff\"] } }"},
      {"8a01040a02225c",
       "RendezvousMessage { rendezvous_arm17: RendezvousArm17 { text_1: "
       "\"\\\"\\\\\" } }"},
      {"a20107 3d01000000 3805 0801",
       "RendezvousMessage { test_nat_request: TestNatRequest { #7: fixed32 1, #7: varint 5 }, "
       "#1: varint 1 }"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.frame);
    // The spaces only set the parts of a frame apart and are removed before decoding.
    std::string frame(c.frame);
    std::erase(frame, ' ');
    const auto message = parse(*hex::decode(frame));
    ASSERT_TRUE(message) << message.error().message();
    EXPECT_EQ(debug_text(*message), c.text);
  }
}

TEST(RendezvousDebugText, NatTypes_ShowTheirNames) {
  EXPECT_EQ(debug_text(NatType::UNKNOWN_NAT), "UNKNOWN_NAT");
  EXPECT_EQ(debug_text(NatType::ASYMMETRIC), "ASYMMETRIC");
  EXPECT_EQ(debug_text(NatType::SYMMETRIC), "SYMMETRIC");
  // A number without a name, negative here, must come out as the number itself.
  EXPECT_EQ(debug_text(static_cast<NatType>(-4)), "-4");
}

}  // namespace
}  // namespace qel_common::protos::rendezvous
