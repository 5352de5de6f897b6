// The default rendezvous host comes from the build (CMake cache variable
// QEL_DEFAULT_RENDEZVOUS_HOST), so a deployment names its own server without changing the
// source.
#include "libs/qel_common/src/config/rendezvous.h"

namespace qel_common::config {

constinit ProcessWide<std::vector<std::string>> FALLBACK_RENDEZVOUS_HOSTS{
    [] { return std::vector<std::string>{QEL_DEFAULT_RENDEZVOUS_HOST}; }};

}  // namespace qel_common::config
