// The per-deployment customisation: at start-up, before logging or any option read, the
// signed file "custom.txt" in ../Resources beside the executable's folder may rename the
// application, preset values and give default or forced options of four kinds. Nothing of a
// file is applied unless the whole of it decodes, verifies and parses.
#pragma once

#include <string_view>

#include "src/common/custom_client_keys.h"
#include "src/common/custom_client_message.h"

namespace libtessavar::common {

// The Ed25519 public key (standard base64) that verifies customisation files; a build
// setting of the deployment that signs them, defined by the key library each executable links.
extern const std::string_view CUSTOM_CLIENT_PUBLIC_KEY;

// Puts the built-in deployment settings into the option layers, then applies the
// customisation file, if there is one, verified with `public_key`.
void load_custom_client(std::string_view public_key = CUSTOM_CLIENT_PUBLIC_KEY);

// Applies the trimmed text of a customisation file, or, at the first failed check, logs
// why and applies nothing.
void read_custom_client(std::string_view text,
                        std::string_view public_key = CUSTOM_CLIENT_PUBLIC_KEY);

// Enters the string members of a settings object into the display, local, server and
// deployment maps: the FORCED maps when `override_settings`, else the FALLBACK ones
// (deployment switches have one map). A key in no table goes into all four.
void read_custom_client_advanced_settings(const CustomValue& settings, const LookupMaps& maps,
                                          bool override_settings);

}  // namespace libtessavar::common
