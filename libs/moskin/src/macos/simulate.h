// Turns input-event values into macOS events made from a given event source, ready to post.
// Used by the input service for the events it posts on behalf of the wider input service.
#pragma once

#include <cstdint>
#include <memory>

#include "libs/hostos/events.h"
#include "libs/moskin/src/moskin.h"

namespace moskin::macos::simulate {

// Key events use raw keys of the macOS kind or keys with a macOS code; button events only the
// left and right buttons (at the pointer's current location); wheel deltas must fit 32 bits.
// `source` may be null; it is let go of in every case.
moskin::SimulateResult<hostos::Event> convert_native_with_source(
    const moskin::InputEvent& event, std::shared_ptr<const hostos::EventSource> source);

// Clears the modifier flags a key-up of function, arrow, keypad and similar keys picks up from
// the system, which would otherwise leave those modifiers looking pressed.
hostos::Event workaround_fn(hostos::Event event, uint16_t key_code);

}  // namespace moskin::macos::simulate
