#include "libs/qel_common/src/sodium_init.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace qel_common {

void ensure_sodium() {
  static const bool ready = [] {
    // Without a working random source nothing can be sealed or generated safely.
    if (sodium_init() < 0) {
      std::fputs("libsodium could not be initialised\n", stderr);
      std::abort();
    }
    return true;
  }();
  (void)ready;
}

}  // namespace qel_common
