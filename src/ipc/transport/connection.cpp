#include "src/ipc/transport/connection.h"

namespace libtessavar::ipc {

template class ConnectionTmpl<LocalSocket>;

}  // namespace libtessavar::ipc
