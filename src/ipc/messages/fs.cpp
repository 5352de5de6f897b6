/*
 * Connects `FS` to the shared tagged-enum reader and writer; `write_value` goes through
 * `serialize`, so both produce the same text.
 */
#include "src/ipc/messages/fs.h"

#include "src/ipc/json/tagged.h"

namespace libtessavar::ipc {

void FS::serialize(qel_common::json::Writer& w) const { write_tagged(w, *this); }

qel_common::Result<void> read_value(qel_common::json::Reader& r, FS& out) {
  return read_tagged(r, out, "FS");
}

void write_value(qel_common::json::Writer& w, const FS& value) { value.serialize(w); }

}  // namespace libtessavar::ipc
