// One message of every kind, for tests that go through the whole kind table of the local
// channel (the connection's round trip, the dispatcher's table).
#pragma once

#include <vector>

#include "src/ipc/messages/data.h"

namespace libtessavar::ipc::testing {

// In kind order, each with its default content: none where the content is optional.
std::vector<Data> one_of_every_kind();

}  // namespace libtessavar::ipc::testing
