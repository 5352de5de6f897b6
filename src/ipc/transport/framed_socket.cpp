/*
 * Emits the framed local socket's non-template members once, matching the header's extern
 * declaration.
 */
#include "src/ipc/transport/framed_socket.h"

namespace libtessavar::ipc {

template class FramedSocket<LocalSocket>;

}  // namespace libtessavar::ipc
