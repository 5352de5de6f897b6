// The configuration records `Config`, `Config2` and `Socks5Server` as content of the local
// channel's messages (`SyncConfig`, `Socks`, `SocksWs`). Declared in the records' namespace so
// that the message codecs find them by argument-dependent lookup.
//
// Placeholder: the records' channel form is not built yet. Reading refuses every record, so
// messages that carry one read as no message; writing gives null.
#pragma once

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace qel_common::config {

[[nodiscard]] Result<void> read_value(json::Reader& r, Config& out);
[[nodiscard]] Result<void> read_value(json::Reader& r, Config2& out);
[[nodiscard]] Result<void> read_value(json::Reader& r, Socks5Server& out);
void write_value(json::Writer& w, const Config& value);
void write_value(json::Writer& w, const Config2& value);
void write_value(json::Writer& w, const Socks5Server& value);

}  // namespace qel_common::config
