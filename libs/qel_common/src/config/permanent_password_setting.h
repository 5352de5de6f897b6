// The character set of the random texts the store makes: salts and temporary passwords. The
// permanent-password operations themselves are `Config` members (config.h); the storage
// forms they produce and check are permanent_password.h's.
#pragma once

#include <cstddef>
#include <string_view>

namespace qel_common::config {

// No 0, 1, l or o, which read alike.
inline constexpr std::string_view PASSWORD_CHARS = "23456789abcdefghijkmnpqrstuvwxyz";

// The length of a salt made by the store.
inline constexpr size_t SALT_LENGTH = 32;

}  // namespace qel_common::config
