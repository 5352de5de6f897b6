// The answer to a configuration fetch (`SyncConfig` without content), kept as JSON text until
// either stored record changes: a fetch of a large configuration then costs a copy of the text
// instead of writing both records again. The dispatcher's fetch case uses it.
#pragma once

#include <memory>
#include <string>

namespace libtessavar::ipc {

// The text of `SyncConfig` carrying (Config, Config2) as they are now. It is written anew once
// either record has been written since the kept text was made (every write of a record counts,
// so no change can leave a stale text behind). Safe to call from any thread.
std::shared_ptr<const std::string> sync_config_reply();

}  // namespace libtessavar::ipc
