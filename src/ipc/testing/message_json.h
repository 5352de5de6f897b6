// Test check for the message forms of the local channel: a `Data` value writes exactly the
// expected text, and that text reads back as the same value.
#pragma once

#include <string_view>

#include "src/ipc/data.h"

namespace libtessavar::ipc::testing {

void expect_writes_and_reads_back(const Data& message, std::string_view json);

}  // namespace libtessavar::ipc::testing
