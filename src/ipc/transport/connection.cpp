#include "src/ipc/transport/connection.h"

#include "libs/hostos/peer_credentials.h"

namespace libtessavar::ipc {

// From the same kernel record the server's peer checks trust (hostos::peer_credentials).
template <>
std::optional<uint32_t> Connection::peer_uid() {
  return hostos::peer_credentials().peer_uid(stream().native_handle());
}

template class ConnectionTmpl<LocalSocket>;

}  // namespace libtessavar::ipc
