#include "libs/qel_common/src/log/level_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace qel_common::log {
namespace {

TEST(LevelSpec, ValidSpecifications_GiveThresholdPerTarget) {
  struct Case {
    std::string spec;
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
    SCOPED_TRACE(c.spec + " / " + c.target);
    auto spec = LevelSpec::parse(c.spec);
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(spec->threshold(c.target), c.expected);
  }
}

TEST(LevelSpec, AnyError_RejectsTheWholeSpecification) {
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
    EXPECT_FALSE(LevelSpec::parse(text).has_value());
  }
}

TEST(LevelSpec, BuiltInDefault_DebugWithLibrariesAtWarn) {
  LevelSpec spec = LevelSpec::built_in_default();
  EXPECT_EQ(spec.threshold("libtessavar::ipc"), Level::Debug);
  EXPECT_EQ(spec.threshold("webrtc_sctp::association"), Level::Warn);
  EXPECT_EQ(spec.max_level(), Level::Debug);
  EXPECT_TRUE(spec.message_passes("anything"));
}

TEST(LevelSpec, MessageFilter_KeepsMessagesWithAMatchAnywhere) {
  auto spec = LevelSpec::parse("trace/peer_uid=Some\\(\\d+\\)");
  ASSERT_TRUE(spec.has_value());
  EXPECT_TRUE(spec->message_passes("Rejected: postfix=_service, peer_uid=Some(501), x"));
  EXPECT_FALSE(spec->message_passes("Rejected: postfix=_service, peer_uid=None"));
}

TEST(LevelSpec, MaxLevel_IsTheMostVerboseOfAllItems) {
  auto spec = LevelSpec::parse("error,libtessavar::ipc=trace");
  ASSERT_TRUE(spec.has_value());
  EXPECT_EQ(spec->max_level(), Level::Trace);
}

}  // namespace
}  // namespace qel_common::log
