/*
 * Converts Data messages between C++ values and JSON text. Incoming text goes from read_data
 * through read_value to read_tagged; outgoing messages go from to_json through write_data and
 * write_value to write_tagged. The struct kinds in namespace data have overloads of their own,
 * each pairing one field list with a reading or writing visitor, so the two directions cannot
 * drift apart in names or order.
 */
#include "src/ipc/data_json.h"

#include "libs/qel_common/src/json/values.h"
#include "src/ipc/config_json.h"
#include "src/ipc/tagged.h"

namespace libtessavar::ipc {

using qel_common::Result;
using qel_common::json::field;
using qel_common::json::Reader;
using qel_common::json::Writer;

namespace data {
namespace {

// Each struct kind's fields in declared order, for both directions.
template <typename Self, typename Visit>
auto login_fields(Self& s, Visit visit) {
  // A member of Login that is missing from this list would be dropped silently when written and
  // keep its initial value when read.
  return visit(field("id", s.id), field("is_file_transfer", s.is_file_transfer),
               field("is_view_camera", s.is_view_camera), field("is_terminal", s.is_terminal),
               field("peer_id", s.peer_id), field("name", s.name), field("avatar", s.avatar),
               field("authorized", s.authorized), field("port_forward", s.port_forward),
               field("keyboard", s.keyboard), field("clipboard", s.clipboard),
               field("audio", s.audio), field("file", s.file),
               field("file_transfer_enabled", s.file_transfer_enabled), field("restart", s.restart),
               field("recording", s.recording), field("block_input", s.block_input),
               field("privacy_mode", s.privacy_mode), field("from_switch", s.from_switch));
}

template <typename Self, typename Visit>
auto chat_message_fields(Self& s, Visit visit) {
  return visit(field("text", s.text));
}

template <typename Self, typename Visit>
auto switch_permission_fields(Self& s, Visit visit) {
  return visit(field("name", s.name), field("enabled", s.enabled));
}

// The lambda holds the Reader by reference, so it must not outlive it; the callers use it up
// within one expression. Its Result becomes the return value of the field-list function.
auto reader(Reader& r) {
  return [&r](auto... fields) { return qel_common::json::read_fields(r, fields...); };
}

// This visitor returns nothing, so the same field-list functions deduce void here and Result<void>
// with the reading visitor.
auto writer(Writer& w) {
  return [&w](auto... fields) { qel_common::json::write_fields(w, fields...); };
}

}  // namespace

Result<void> read_value(Reader& r, Login& out) { return login_fields(out, reader(r)); }
Result<void> read_value(Reader& r, ChatMessage& out) { return chat_message_fields(out, reader(r)); }
Result<void> read_value(Reader& r, SwitchPermission& out) {
  return switch_permission_fields(out, reader(r));
}
void write_value(Writer& w, const Login& value) { login_fields(value, writer(w)); }
void write_value(Writer& w, const ChatMessage& value) { chat_message_fields(value, writer(w)); }
void write_value(Writer& w, const SwitchPermission& value) {
  switch_permission_fields(value, writer(w));
}

}  // namespace data

Result<void> read_value(Reader& r, Data& out) { return read_tagged(r, out, "Data"); }

void write_value(Writer& w, const Data& message) { write_tagged(w, message); }

Result<Data> read_data(std::string_view payload) {
  return qel_common::json::read_document(payload, [](Reader& r) -> Result<Data> {
    // The message is built locally and handed out only after a complete read, so a failure yields
    // the error and never a half-filled message.
    Data message;
    if (auto ok = read_value(r, message); !ok) return ok.error();
    return message;
  });
}

void write_data(const Data& message, std::string& out) {
  Writer w(out);
  write_value(w, message);
}

std::string to_json(const Data& message) {
  std::string out;
  // Room for 128 bytes spares short messages repeated growth; longer ones still grow the string as
  // usual.
  out.reserve(128);
  write_data(message, out);
  return out;
}

}  // namespace libtessavar::ipc
