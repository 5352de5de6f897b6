// The operating system's trusted root certificates, read for the in-process TLS client the way
// the platform TLS stack reads them, so both trust what the system trusts. Read anew at every
// call: a changed trust store counts from the next connection on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel_common::verifier {

struct NativeRoots {
  // DER bytes of every certificate found; not parsed yet, so one may still not be valid.
  std::vector<std::vector<uint8_t>> certificates;
  // One text per source that could not be read and per malformed PEM block. Reading goes on
  // after a malformed block, so the certificates before and after it are kept; but a block
  // that lacks its end line runs on to the next block's end line and takes that block along.
  std::vector<std::string> errors;
};

NativeRoots load_native_roots();

}  // namespace qel_common::verifier
