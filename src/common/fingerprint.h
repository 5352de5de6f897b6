// The printable fingerprint of a public key, as the configuration read "fingerprint" hands it
// out: lowercase hexadecimal in groups of four digits separated by single spaces.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace libtessavar::common {

// A 32-byte key gives 16 groups of four digits; an odd tail stays a shorter last group
// ("01ab ff00 10" for 01 AB FF 00 10); no bytes give the empty text.
std::string pk_to_fingerprint(std::span<const uint8_t> public_key);

}  // namespace libtessavar::common
