// Lets GoogleTest print configuration records in failure messages, as their TOML text, and
// option tables as their entries.
#pragma once

#include <ostream>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/local_config.h"

namespace qel_common::config {

void PrintTo(const Config& record, std::ostream* out);
void PrintTo(const Config2& record, std::ostream* out);
void PrintTo(const LocalConfig& record, std::ostream* out);
void PrintTo(const Socks5Server& socks, std::ostream* out);
void PrintTo(const OptionMap& options, std::ostream* out);

}  // namespace qel_common::config
