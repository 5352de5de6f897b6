// The JSON form of the configuration records `Config`, `Config2` and `Socks5Server` on the local
// channel, where they are the content of `SyncConfig`, `Socks` and `SocksWs`. Writing gives the
// fields in declared order (`Config`'s id only when not empty, then first). Reading takes an
// object or an array of the fields in order and repairs a scalar of the wrong type with the
// field's default, as the record files do; the proxy setting "socks" has no such repair.
//
// The functions sit in the records' namespace so that the generic readers and writers of
// qel_common::json (optional, pair) find them for the message contents.
#pragma once

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace qel_common::config {

// An object or an array; a missing member or trailing element takes the field's default. A
// field given twice, an array longer than the record, and an array or object where a text, a
// number or a flag belongs are refused: repairing those with a default would let one bad value
// wipe a stored map or key pair once the received record is saved. "key_pair" must then be two
// arrays of integers 0 to 255 (of any length: no key size is checked here), and the maps must
// hold only values of their type. `out` is only valid when the read succeeds.
[[nodiscard]] Result<void> read_value(json::Reader& r, Config& out);
[[nodiscard]] Result<void> read_value(json::Reader& r, Config2& out);
[[nodiscard]] Result<void> read_value(json::Reader& r, Socks5Server& out);
// An object of texts in any order; when a key repeats, the last value wins. Written in the
// table's order, which is ascending.
[[nodiscard]] Result<void> read_value(json::Reader& r, OptionMap& out);

// Texts go out exactly as the records hold them: the channel carries the secrets in the clear,
// so these texts must never reach a log.
void write_value(json::Writer& w, const Config& value);
void write_value(json::Writer& w, const Config2& value);
void write_value(json::Writer& w, const Socks5Server& value);
void write_value(json::Writer& w, const OptionMap& value);

}  // namespace qel_common::config
