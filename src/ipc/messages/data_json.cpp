/*
 * Turns a `Data` message into JSON text and back. Each text entry point only wraps its payload or
 * buffer in a `Reader` or `Writer`; one `read_value` and `write_value` pair then handles the
 * tagged envelope, while the struct kinds have overloads for their own content.
 */
#include "src/ipc/messages/data_json.h"

#include "libs/qel_common/src/json/values.h"
#include "src/ipc/json/config_json.h"
#include "src/ipc/json/struct_kind.h"
#include "src/ipc/json/tagged.h"

namespace libtessavar::ipc {

using qel_common::Result;
using qel_common::json::Reader;
using qel_common::json::Writer;

namespace data {

Result<void> read_value(Reader& r, Login& out) { return read_struct_kind(r, out, "Data"); }
Result<void> read_value(Reader& r, ChatMessage& out) { return read_struct_kind(r, out, "Data"); }
Result<void> read_value(Reader& r, SwitchPermission& out) {
  return read_struct_kind(r, out, "Data");
}
void write_value(Writer& w, const Login& value) { write_struct_kind(w, value); }
void write_value(Writer& w, const ChatMessage& value) { write_struct_kind(w, value); }
void write_value(Writer& w, const SwitchPermission& value) { write_struct_kind(w, value); }

}  // namespace data

Result<void> read_value(Reader& r, Data& out) { return read_tagged(r, out, "Data"); }

void write_value(Writer& w, const Data& message) { write_tagged(w, message); }

Result<Data> read_data(std::string_view payload) {
  // Starts as a default `Data` in the success state, so the other overload can fill it in place;
  // on failure the error replaces whatever was partly read.
  Result<Data> message{boost::system::in_place_value};
  if (auto ok = read_data(payload, *message); !ok) message = ok.error();
  return message;
}

Result<void> read_data(std::string_view payload, Data& out) {
  return qel_common::json::read_document(payload, [&out](Reader& r) { return read_value(r, out); });
}

void write_data(const Data& message, std::string& out) {
  Writer w(out);
  write_value(w, message);
}

void write_data(const Data& message, qel_common::ByteBuffer& out) {
  Writer w(out);
  write_value(w, message);
}

std::string to_json(const Data& message) {
  std::string out;
  // Only a first guess at the size; longer messages still grow the string.
  out.reserve(128);
  write_data(message, out);
  return out;
}

}  // namespace libtessavar::ipc
