// The temporary password: a short random text that lives only in memory, made with the
// length and character set the options choose, and replaced on request. Also `hide_cm`, the
// rule that lets the connection window stay hidden when only the permanent password admits.
#pragma once

#include <string>
#include <string_view>

#include "libs/qel_common/src/process_wide.h"

namespace qel_common::password_security {

inline constexpr std::string_view DIGIT_CHARS = "0123456789";

// 10 or 8 characters for exactly "10" or "8" in "temporary-password-length", else 6; digits
// only when "allow-numeric-one-time-password" is "Y". Options are read at every call.
std::string get_auto_password();

// Made with `get_auto_password` at its first use; never written to a file.
inline constinit ProcessWide<std::string> CURRENT_TEMPORARY_PASSWORD{&get_auto_password};

void update_temporary_password();
std::string temporary_password();

// "approve-mode" is "password", "verification-method" is "use-permanent-password" and
// "allow-hide-cm" is "Y"; an option is read only when the ones before it hold.
bool hide_cm();

}  // namespace qel_common::password_security
