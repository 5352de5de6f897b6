// The connection's view of its peer's user id, from the same kernel record the peer checks
// trust (hostos::peer_credentials).
#include "libs/hostos/peer_credentials.h"
#include "src/ipc/transport/connection.h"

namespace libtessavar::ipc {

template <>
std::optional<uint32_t> Connection::peer_uid() {
  return hostos::peer_credentials().peer_uid(stream().native_handle());
}

}  // namespace libtessavar::ipc
