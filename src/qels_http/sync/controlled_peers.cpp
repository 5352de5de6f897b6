/*
 * Swaps in a newly reported peer list whole, moving the caller's strings instead of copying them.
 */
#include "src/qels_http/sync/controlled_peers.h"

#include <utility>

namespace libtessavar::qels_http::sync {

void set_controlled_peers(std::vector<std::string> ids) { CONTROLLED_PEERS.set(std::move(ids)); }

}  // namespace libtessavar::qels_http::sync
