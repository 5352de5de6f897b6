// The process-wide copies of the stored records: `STORED_CONFIG`, `STORED_CONFIG2` and
// `STORED_LOCAL_CONFIG`, each loaded from its file at its first use and held for the life of
// the process. Getters copy under the read lock; setters change the record and store it while
// they hold the write lock, so the file always matches one whole in-memory state.
#pragma once

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/local_config.h"
#include "libs/qel_common/src/process_wide.h"

namespace qel_common::config {

// The first-use loads. They read and may store the record's file but never touch its
// process-wide copy, so work they start that needs the copy simply waits for them.
// `load_stored_config` repairs an unusable device id (a new one is generated and stored) and
// seals a plain id of an older file; `load_stored_config2` unseals the PIN and the proxy
// password and stores the record when either was found in plain text.
Config load_stored_config();
Config2 load_stored_config2();

inline constinit ProcessWide<Config> STORED_CONFIG{&load_stored_config};
inline constinit ProcessWide<Config2> STORED_CONFIG2{&load_stored_config2};
inline constinit ProcessWide<LocalConfig> STORED_LOCAL_CONFIG{&LocalConfig::load};

}  // namespace qel_common::config
