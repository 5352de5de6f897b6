/*
 * Pins the exact text of an OS error and the rule that only interrupted calls are made again.
 */
#include "libs/hostos/os_error.h"

#include <gtest/gtest.h>

#include "libs/hostos/retry_on_eintr.h"

namespace hostos {
namespace {

TEST(OsError, Text_IsTheDescriptionAndTheNumber) {
  EXPECT_EQ(os_error_text(os_error(ENOENT)), "No such file or directory (os error 2)");
}

TEST(RetryOnEintr, InterruptedCallsAreMadeAgainUntilTheRealOutcome) {
  const struct {
    const char* name;
    int interruptions;
    int last_errno;  // of the call after the interruptions; 0 when it succeeds
  } rows[] = {{"succeeds at once", 0, 0},
              {"succeeds after two interruptions", 2, 0},
              {"fails for real after one interruption", 1, EACCES}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int calls = 0;
    const int result = retry_on_eintr([&] {
      ++calls;
      // With two interruptions, calls 1 and 2 set EINTR and return -1; call 3 sets errno to 0 and
      // returns 7.
      errno = calls <= row.interruptions ? EINTR : row.last_errno;
      return errno == 0 ? 7 : -1;
    });
    EXPECT_EQ(calls, row.interruptions + 1);
    EXPECT_EQ(result, row.last_errno == 0 ? 7 : -1);
    // The caller must still find the errno of the last call here.
    EXPECT_EQ(errno, row.last_errno);
  }
}

}  // namespace
}  // namespace hostos
