// Random (version 4) UUIDs and their text forms, for the side-switch handshake: the service
// hands out a fresh UUID as 36-character lowercase text and later checks a UUID text a peer
// sends back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace libtessavar::common {

struct Uuid {
  std::array<uint8_t, 16> bytes{};

  // A new random version-4 UUID (RFC 4122 variant). Ends the process when the system cannot
  // give random bytes.
  static Uuid new_v4();

  // Reads the standard textual forms: hyphenated ("67e55044-10b1-426f-9247-bb680e5fe0c8"),
  // simple (32 digits), braced ("{...}") and "urn:uuid:..."; hexadecimal digits in either case.
  static std::optional<Uuid> parse(std::string_view text);

  // Hyphenated lowercase form: groups of 8, 4, 4, 4 and 12 digits.
  std::string to_string() const;

  friend bool operator==(const Uuid&, const Uuid&) = default;
};

}  // namespace libtessavar::common
