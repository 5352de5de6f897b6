// Readable one-line forms of rendezvous values for logs and the diagnostic tool: a message with
// the fields its encoding carries, and the name of a NAT type.
#pragma once

#include <string>

#include "libs/qel_common/src/protos/rendezvous/messages.h"

namespace qel_common::protos::rendezvous {

// `Name { field: value, ... }`: the fields that would be written (those not at their default,
// present nested messages, the set oneof member), then the unknown fields as
// `#number: kind value`. Texts are quoted, byte strings shown as `b"..."` with \xNN escapes.
std::string debug_text(const RendezvousMessage& message);

// "UNKNOWN_NAT", "ASYMMETRIC" or "SYMMETRIC"; any other stored value as its number.
std::string debug_text(NatType nat_type);

}  // namespace qel_common::protos::rendezvous
