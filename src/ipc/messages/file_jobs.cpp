/*
 * Reads and writes a job's outcome as an object with exactly one member, where the member's name
 * selects the alternative: "Ok" for bytes, "Err" for text.
 */
#include "src/ipc/messages/file_jobs.h"

namespace libtessavar::ipc::data {

using qel_common::Error;
using qel_common::Result;
using qel_common::json::Reader;
using qel_common::json::Writer;

Result<void> read_value(Reader& r, JobResult& out) {
  if (auto ok = r.begin_object(); !ok) return ok;
  std::string_view name;
  auto more = r.next_member(name);
  if (!more) return more.error();
  if (!*more) return Error("a result needs one member, Ok or Err");
  if (name == "Ok") {
    auto bytes = r.read_bytes();
    if (!bytes) return bytes.error();
    out = std::move(*bytes);
  } else if (name == "Err") {
    auto text = r.read_string();
    if (!text) return text.error();
    out = std::move(*text);
  } else {
    return Error("a result needs one member, Ok or Err");
  }
  // Asks again after the value to refuse a second member. `{"Ok":[1],"Err":"x"}` fails here with
  // `out` already set, so callers must not use it after an error.
  more = r.next_member(name);
  if (!more) return more.error();
  if (*more) return Error("a result has only one member");
  return {};
}

void write_value(Writer& w, const JobResult& value) {
  w.begin_object();
  if (const auto* bytes = std::get_if<0>(&value)) {
    w.key("Ok");
    w.bytes(*bytes);
  } else {
    w.key("Err");
    w.string(std::get<1>(value));
  }
  w.end_object();
}

}  // namespace libtessavar::ipc::data
