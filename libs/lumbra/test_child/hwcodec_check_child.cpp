// The child the hardware-codec check's tests start in place of this program's own executable.
#include "libs/lumbra/src/common/hwcodec/testing/check_child.h"

int main(int argc, char** argv) {
  lumbra::common::hwcodec::testing::act_as_check_child_if_asked(argc, argv);
  return 2;  // started without the check's argument: not what any test does
}
