// The JSON text of a `Data` message, as the local channel's connection sends and receives it:
// the writer gives the exact compact bytes every sender produces (tag first, fields in declared
// order), the reader takes one frame's payload and gives the message or an error, which the
// connection reports as "no message".
#pragma once

#include <string>
#include <string_view>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"
#include "src/ipc/messages/data.h"

namespace libtessavar::ipc {

// Reads a whole frame payload: valid UTF-8 holding exactly one `Data` in object or array form.
// The error texts are for our own tests and logs only; never log the payload itself.
[[nodiscard]] qel_common::Result<Data> read_data(std::string_view payload);
// The same into `out`, which then holds the message on success and any value on failure.
[[nodiscard]] qel_common::Result<void> read_data(std::string_view payload, Data& out);
// Appends the message's JSON text to `out`. Never fails.
void write_data(const Data& message, std::string& out);
void write_data(const Data& message, qel_common::ByteBuffer& out);
std::string to_json(const Data& message);

// The same as content inside other JSON, for tests and for families that nest `Data`.
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, Data& out);
void write_value(qel_common::json::Writer& w, const Data& message);

namespace data {
// The struct kinds owned by the message itself; every field is required on input.
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, Login& out);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, ChatMessage& out);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r,
                                                  SwitchPermission& out);
void write_value(qel_common::json::Writer& w, const Login& value);
void write_value(qel_common::json::Writer& w, const ChatMessage& value);
void write_value(qel_common::json::Writer& w, const SwitchPermission& value);
}  // namespace data

}  // namespace libtessavar::ipc
