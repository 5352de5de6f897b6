// Reads arbitrary bytes as one rendezvous frame, the way the NAT-type test reads a server's
// answer, and checks that whatever reads is written into bytes that read as the same message
// and write the same bytes again; its debug text must not fail either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "libs/qel_common/src/protos/rendezvous/codec.h"
#include "libs/qel_common/src/protos/rendezvous/debug_text.h"

namespace rendezvous = qel_common::protos::rendezvous;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto message = rendezvous::parse({data, size});
  if (!message) return 0;
  (void)rendezvous::debug_text(*message);
  const auto written = rendezvous::serialize(*message);
  const auto again = rendezvous::parse(rendezvous::frame_bytes(written));
  if (!again || !(*again == *message)) std::abort();
  if (rendezvous::serialize(*again) != written) std::abort();
  return 0;
}
