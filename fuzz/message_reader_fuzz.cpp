// Feeds arbitrary bytes to the message reader the way a connection does with one frame's
// payload, and checks that whatever reads as a message is written back into a text that reads
// as the same message and writes the same bytes again. A written-back text may fail to read only
// where the writer puts null for a float that is not finite, which the reader refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/ipc/messages/data_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view payload(reinterpret_cast<const char*>(data), size);
  auto message = libtessavar::ipc::read_data(payload);
  if (!message) return 0;
  std::string written = libtessavar::ipc::to_json(*message);
  auto again = libtessavar::ipc::read_data(written);
  if (!again) {
    if (written.find("null") == std::string::npos) std::abort();
    return 0;
  }
  if (!(*again == *message)) std::abort();
  if (libtessavar::ipc::to_json(*again) != written) std::abort();
  return 0;
}
