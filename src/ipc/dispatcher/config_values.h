// The named configuration values the local channel's `Config` message reads and writes: the
// device id, salt, unlock PIN, passwords, trusted devices, rendezvous servers, key fingerprint
// and voice-call input. Names match exactly, byte for byte, hyphens and underscores as they
// stand. The dispatcher's `Config` case sends the answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace libtessavar::ipc {

// The value the read of `name` answers with; none for a name that is not read here, and for
// "fingerprint" and "hide_cm" when they do not apply.
std::optional<std::string> read_config_value(std::string_view name);

// Applies the write of "id" (which first clears the key-confirmed flag), "salt", "unlock-pin",
// "voice-call-input" or "temporary-password" (a new one; the value is ignored) and gives true;
// any other name changes nothing and gives false. "permanent-password" is not written here:
// its write answers, see `change_permanent_password`.
bool write_config_value(std::string_view name, std::string value);

// Whether the permanent password was set to `password`; false, with a warning, while the
// deployment forbids changing it.
bool change_permanent_password(std::string_view password);

}  // namespace libtessavar::ipc
