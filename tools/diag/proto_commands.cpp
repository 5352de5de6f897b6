// Commands that show rendezvous frames: proto-decode reads a frame given in hex and prints the
// hex our writer gives for it, then its debug text; proto-nat-request prints the NAT-type
// request the network tests send for a serial.
#include <cstdio>

#include "libs/qel_common/src/hex.h"
#include "libs/qel_common/src/host_port_rules.h"
#include "libs/qel_common/src/protos/rendezvous/codec.h"
#include "libs/qel_common/src/protos/rendezvous/debug_text.h"
#include "tools/diag/command.h"

namespace diag {
namespace {

namespace rendezvous = qel_common::protos::rendezvous;
using qel_common::Result;

std::string hex_of(const rendezvous::RendezvousMessage& message) {
  return qel_common::hex::encode(rendezvous::frame_bytes(rendezvous::serialize(message)));
}

Result<void> proto_decode(const Command& self, std::span<const std::string> args) {
  const auto frame = args.size() == 1 ? qel_common::hex::decode(args[0]) : std::nullopt;
  if (!frame) return usage_error(self);
  const auto message = rendezvous::parse(*frame);
  if (!message) return message.error();
  std::printf("%s\n%s\n", hex_of(*message).c_str(), rendezvous::debug_text(*message).c_str());
  return {};
}

Result<void> proto_nat_request(const Command& self, std::span<const std::string> args) {
  const auto serial = args.size() == 1 ? qel_common::parse_signed_i32(args[0]) : std::nullopt;
  if (!serial) return usage_error(self);
  rendezvous::RendezvousMessage message;
  message.alternative.emplace<rendezvous::TestNatRequest>().serial = *serial;
  std::printf("%s\n", hex_of(message).c_str());
  return {};
}

const CommandRegistration PROTO_DECODE({"proto-decode", "HEX", proto_decode});
const CommandRegistration PROTO_NAT_REQUEST({"proto-nat-request", "SERIAL", proto_nat_request});

}  // namespace
}  // namespace diag
