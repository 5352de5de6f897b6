#include "src/ipc/value_text.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

namespace libtessavar::ipc {
namespace {

TEST(ValueText, Forms) {
  EXPECT_EQ(debug_form(5), "Some(5)");
  EXPECT_EQ(debug_form(std::nullopt), "None");
  EXPECT_EQ(os_error_debug(std::error_code(EMFILE, std::system_category())),
            "Os { code: 24, kind: Uncategorized, message: \"Too many open files\" }");
  EXPECT_EQ(os_error_debug(std::error_code(EPERM, std::system_category())),
            "Os { code: 1, kind: PermissionDenied, message: \"Operation not permitted\" }");
  // An event-loop error is not an OS error, whatever its number.
  std::error_code eof = boost::asio::error::make_error_code(boost::asio::error::eof);
  EXPECT_EQ(os_error_debug(eof), "Custom { kind: Other, error: \"End of file\" }");
  // A socket failure as the event loop reports it still shows its OS form.
  boost::system::error_code broken_pipe(EPIPE, boost::system::system_category());
  EXPECT_EQ(error_debug(qel_common::Error::from_os(broken_pipe)),
            "Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }");
  EXPECT_EQ(error_debug(qel_common::Error("Overflow")),
            "Custom { kind: Other, error: \"Overflow\" }");
  EXPECT_EQ(nul_byte_problem("/tmp/a\0b"), std::nullopt);  // the literal ends at the NUL
  EXPECT_EQ(nul_byte_problem(std::string_view("/tmp/a\0b", 8)),
            "nul byte found in provided data at position: 6");
}

}  // namespace
}  // namespace libtessavar::ipc
