// The macOS virtual key code of each input-event key, used when a key event becomes a platform
// event.
#pragma once

#include <cstdint>
#include <optional>

#include "libs/moskin/src/moskin.h"

namespace moskin::keycodes::macos {

// A KEY_CODE key gives the code it carries; raw keys and the named keys macOS has no key for
// give none.
std::optional<uint16_t> code_from_key(const moskin::InputKey& key);

}  // namespace moskin::keycodes::macos
