#include "libs/qel_common/src/log/level_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace qel_common::log {
namespace {

TEST(LevelFilter, ValidFilters_GiveThresholdPerTarget) {
  struct Case {
    std::string filter;
    std::string target;
    Level expected;
  };
  const Case cases[] = {
      {"info", "libtessavar::ipc", Level::Info},
      {"INFO", "libtessavar::ipc", Level::Info},
      {" Trace ", "anything", Level::Trace},
      // Without a bare level, targets no module names are off.
      {"libtessavar::ipc=debug", "qel_common::config", Level::Off},
      {"libtessavar::ipc=debug", "libtessavar::ipc::ipc_fs", Level::Debug},
      {"warn, libtessavar::ipc = trace", "libtessavar::ipc", Level::Trace},
      // The longest matching prefix wins, whatever the order of the items.
      {"libtessavar::ipc::ipc_auth=error,libtessavar::ipc=trace", "libtessavar::ipc::ipc_auth",
       Level::Error},
      {"libtessavar::ipc=trace,libtessavar::ipc::ipc_auth=error", "libtessavar::ipc::ipc_fs",
       Level::Trace},
      // Of two items for the same module the later one holds.
      {"libtessavar=info,libtessavar=error", "libtessavar::common", Level::Error},
      {"debug,,info,", "x", Level::Info},
      {"", "x", Level::Off},
      {"off", "x", Level::Off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter + " / " + c.target);
    auto filter = LevelFilter::parse(c.filter);
    ASSERT_TRUE(filter.has_value());
    EXPECT_EQ(filter->threshold(c.target), c.expected);
  }
}

TEST(LevelFilter, AnyError_RejectsTheWholeFilter) {
  const std::string cases[] = {
      "info,foo=bogus",  // unknown level in the second item
      "verbose",         // a lone word that is no level
      "foo bar=info",    // white space inside a module name
      "foo=in fo",       // white space inside a level name
      "foo=info=debug",  // more than one '='
      "=info",           // no module name
      "foo=",            // no level name
      "info/a/b",        // more than one '/'
      "info/(unclosed",  // a regex that does not compile
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(LevelFilter::parse(text).has_value());
  }
}

TEST(LevelFilter, BuiltInDefault_DebugWithLibrariesAtWarn) {
  LevelFilter filter = LevelFilter::built_in_default();
  EXPECT_EQ(filter.threshold("libtessavar::ipc"), Level::Debug);
  EXPECT_EQ(filter.threshold("webrtc_sctp::association"), Level::Warn);
  EXPECT_EQ(filter.max_level(), Level::Debug);
  EXPECT_TRUE(filter.message_passes("anything"));
}

TEST(LevelFilter, MessageFilter_KeepsMessagesWithAMatchAnywhere) {
  auto filter = LevelFilter::parse("trace/peer_uid=Some\\(\\d+\\)");
  ASSERT_TRUE(filter.has_value());
  EXPECT_TRUE(filter->message_passes("Rejected: postfix=_service, peer_uid=Some(501), x"));
  EXPECT_FALSE(filter->message_passes("Rejected: postfix=_service, peer_uid=None"));
}

TEST(LevelFilter, MaxLevel_IsTheMostVerboseOfAllItems) {
  auto filter = LevelFilter::parse("error,libtessavar::ipc=trace");
  ASSERT_TRUE(filter.has_value());
  EXPECT_EQ(filter->max_level(), Level::Trace);
}

}  // namespace
}  // namespace qel_common::log
