// The JSON forms of keys and mouse buttons inside keyboard and mouse messages: a bare name, or an
// object with one member named after the kind ({"Layout":"é"}, {"Raw":36}, {"Alt":null}). They
// are not tagged like the message family; found by argument-dependent lookup from the JSON value
// layer.
#pragma once

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"
#include "libs/tavolin/src/key.h"

namespace tavolin {

// A name of kinds 0-79 (Layout and Raw need their content), or a one-member object: kinds 0-79
// with null, Layout with a string of exactly one character, Raw with an integer 0-65535.
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, Key& out);
void write_value(qel_common::json::Writer& w, const Key& key);

// A name, or a one-member object whose member is the name and whose value is null.
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, MouseButton& out);
void write_value(qel_common::json::Writer& w, MouseButton button);

}  // namespace tavolin
