// The key material of sealed secrets: the machine's own identity (on Linux the machine id,
// where the product's home platform has its hardware UUID), cached for the life of the
// process. When it cannot be read, the device key pair's public key stands in, so sealing
// still works; values sealed that way open later through the unsealing fallback.
#pragma once

#include <cstdint>
#include <vector>

namespace qel_common {

// The machine uid's bytes, or the device public key when the uid cannot be read. The first
// call runs a one-time retry step (8 look-ups 50 ms apart, 16 when running as root); callers
// arriving meanwhile wait for it.
std::vector<uint8_t> get_uuid();

}  // namespace qel_common
