// The forms the permanent-password storage (`Config::password`) takes: empty, the plain
// password, its "00" sealed form, or the "01" form holding the salted hash h1 sealed. The
// checks here decide which form a storage is in and whether it can serve authentication.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel_common::config::permanent_password {

using H1 = std::array<uint8_t, 32>;

// SHA-256 of the password's bytes followed directly by the salt's bytes.
H1 compute_permanent_password_h1(std::string_view password, std::string_view salt);

// h1 from its text form "00" + base64 of exactly 32 bytes: the inner text of a hashed
// storage, and the form of a hashed preset password.
std::optional<H1> h1_of_inner_text(std::string_view inner);

// The hashed storage of `password` under `salt`: "01" + base64 of the sealed inner text
// "00" + base64 of h1. Sealing is randomised, so every call gives another text.
std::string encode_hashed_storage(std::string_view password, std::string_view salt);

struct Unsealed {
  std::string text;
  bool unsealed;
};

// The inner text of a "01" storage that opens, else the storage unchanged.
Unsealed decrypt_permanent_password_str_or_original(std::string_view storage);

// h1 of a valid hashed storage: "01" sealing "00" + base64 of exactly 32 bytes.
std::optional<H1> decode_permanent_password_h1_from_storage(std::string_view storage);

// Whether the storage can be checked against a password: a hashed storage with a salt, a
// plain password, or a "00" form that opens. Logs why a storage that looks current or sealed
// is refused.
bool local_permanent_password_storage_is_usable_for_auth(std::string_view storage,
                                                         std::string_view salt);

}  // namespace qel_common::config::permanent_password
