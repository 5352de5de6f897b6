/*
 * Ties the local record to the shared record-file code; load and store must pass the same "_local"
 * suffix.
 */
#include "libs/qel_common/src/config/local_config.h"

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/record_file.h"

namespace qel_common::config {

LocalConfig LocalConfig::load() { return Config::load_<LocalConfig>("_local"); }

void LocalConfig::store() const { write_record_file(*this, "_local"); }

}  // namespace qel_common::config
