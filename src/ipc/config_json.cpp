#include "src/ipc/config_json.h"

namespace qel_common::config {

Result<void> read_value(json::Reader&, Config&) { return Error("not readable yet"); }
Result<void> read_value(json::Reader&, Config2&) { return Error("not readable yet"); }
Result<void> read_value(json::Reader&, Socks5Server&) { return Error("not readable yet"); }
void write_value(json::Writer& w, const Config&) { w.null(); }
void write_value(json::Writer& w, const Config2&) { w.null(); }
void write_value(json::Writer& w, const Socks5Server&) { w.null(); }

}  // namespace qel_common::config
