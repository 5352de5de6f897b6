/*
 * Checks the paths derived from the product's names, the home folder and the user id against
 * literal strings. The main table installs an application name, an organization and a fake user
 * for each row and only then calls the function under test; smaller tables cover the path helpers
 * by themselves. The names are process-wide, so each row has to put the defaults back before
 * anything else runs.
 */
#include "libs/qel_common/src/config/locations.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "libs/hostos/testing/fake_user.h"
#include "libs/hostos/testing/override.h"
#include "libs/qel_common/src/config/config.h"

namespace qel_common::config {
namespace {

// Sets the process-wide names for one test and puts the defaults back afterwards.
class Names {
 public:
  // Only one Names should be alive at a time: the destructor restores the defaults, not the values
  // found here.
  Names(std::string app, std::string organization) {
    APP_NAME.set(std::move(app));
    ORGANIZATION_ID.set(std::move(organization));
  }
  ~Names() {
    // These literals repeat the initial values in locations.h and must change with them, or later
    // tests would run under other names.
    APP_NAME.set("VintORAL");
    ORGANIZATION_ID.set("com.pelvaro");
  }
};

// `call` is a function rather than a finished path because the path must be computed after the
// row's names and user are in place.
struct LocationCase {
  const char* what;
  std::string app;
  std::string organization;
  std::optional<std::string> home;
  std::function<std::string()> call;
  std::string expected;
};

TEST(Locations, Table_GivesThePathsOfEveryName) {
  auto file = [](std::string suffix) {
    // The suffix is captured by copy because the returned function outlives this call.
    return [suffix] { return Config::file_(suffix).native(); };
  };
  auto log = [] { return Config::log_path().native(); };
  auto ipc = [](std::string postfix) { return [postfix] { return Config::ipc_path(postfix); }; };
  const std::string home = "/home/u";
  const std::string folder = "/home/u/Library/Preferences/com.pelvaro.VintORAL";
  // The replacement covers the whole path: in a home of "/Users/Application Support/x" the user's
  // own folder name changes as well as the product's. A home holding the byte 0xff is not valid
  // UTF-8, so nothing in it is replaced.
  const LocationCase cases[] = {
      {"main file", "VintORAL", "com.pelvaro", home, file(""), folder + "/VintORAL.toml"},
      {"second file", "VintORAL", "com.pelvaro", home, file("2"), folder + "/VintORAL2.toml"},
      {"local file", "VintORAL", "com.pelvaro", home, file("_local"),
       folder + "/VintORAL_local.toml"},
      {"log folder", "VintORAL", "com.pelvaro", home, log, "/home/u/Library/Logs/VintORAL"},
      {"service socket", "VintORAL", "com.pelvaro", home, ipc("_service"),
       "/tmp/VintORAL-service/ipc_service"},
      {"user socket", "VintORAL", "com.pelvaro", home, ipc("_x"), "/tmp/VintORAL-501/ipc_x"},
      {"empty postfix", "VintORAL", "com.pelvaro", home, ipc(""), "/tmp/VintORAL-501/ipc"},
      {"space in name: folder", "My App", "com.pelvaro", home, file(""),
       "/home/u/Library/Preferences/com.pelvaro.My-App/My App.toml"},
      {"space in name: log", "My App", "com.pelvaro", home, log, "/home/u/Library/Logs/My App"},
      {"space in name: socket", "My App", "com.pelvaro", home, ipc("_service"),
       "/tmp/My App-service/ipc_service"},
      {"dotted name keeps its dot", "a.b", "com.pelvaro", home, file(""),
       "/home/u/Library/Preferences/com.pelvaro.a.b/a.b.toml"},
      {"dotted name, suffix 2", "a.b", "com.pelvaro", home, file("2"),
       "/home/u/Library/Preferences/com.pelvaro.a.b/a.b2.toml"},
      {"dotted name, local", "a.b", "com.pelvaro", home, file("_local"),
       "/home/u/Library/Preferences/com.pelvaro.a.b/a.b_local.toml"},
      {"Application Support in the home folder", "VintORAL", "com.pelvaro",
       "/Users/Application Support/x", file(""),
       "/Users/Preferences/x/Library/Preferences/com.pelvaro.VintORAL/VintORAL.toml"},
      {"home not UTF-8 keeps Application Support", "VintORAL", "com.pelvaro", "/h\xff", file(""),
       "/h\xff/Library/Application Support/com.pelvaro.VintORAL/VintORAL.toml"},
      {"home ending in a slash", "VintORAL", "com.pelvaro", "/home/u/", file(""),
       folder + "/VintORAL.toml"},
      {"empty organisation is left out", "VintORAL", "", home, file(""),
       "/home/u/Library/Preferences/VintORAL/VintORAL.toml"},
      {"empty name gives the folder's own name a file extension", "", "com.pelvaro", home, file(""),
       "/home/u/Library/Preferences/com.pelvaro.toml"},
      {"empty name, suffix 2", "", "com.pelvaro", home, file("2"),
       "/home/u/Library/Preferences/com.pelvaro/2.toml"},
      {"no home: no file", "VintORAL", "com.pelvaro", std::nullopt, file(""), ""},
      {"no home: no log folder", "VintORAL", "com.pelvaro", std::nullopt, log, ""},
      {"no home: sockets unaffected", "VintORAL", "com.pelvaro", std::nullopt, ipc("_service"),
       "/tmp/VintORAL-service/ipc_service"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    // Lives for one pass of the loop, so the defaults are back before the next row is set up.
    Names names(row.app, row.organization);
    // The user id 501 is the one that shows in "/tmp/VintORAL-501"; a row without a home passes
    // std::nullopt here.
    hostos::testing::Override<hostos::User> user(
        std::make_unique<hostos::testing::FakeUser>(row.home, "tester", 501));
    EXPECT_EQ(row.call(), row.expected);
  }
}

TEST(Locations, ProtectedPostfixes_ShareOneFolderForEveryUser) {
  struct Row {
    std::string postfix;
    bool shared;
  };
  // The service postfix must match exactly, so "_service2" is not shared. The input prefix needs
  // its closing underscore, so "_uinput" and "_uinputx" are not shared either.
  const Row rows[] = {
      {"_service", true},  {"_uinput_", true},   {"_uinput_keyboard", true}, {"_uinput", false},
      {"_Service", false}, {"_service2", false}, {"_uinputx", false},        {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.postfix);
    EXPECT_EQ(ipc_parent_dir_for_uid(7, row.postfix),
              row.shared ? "/tmp/VintORAL-service" : "/tmp/VintORAL-7");
  }
}

TEST(Locations, WithExtension_KeepsTheWholeName) {
  struct Row {
    std::string path;
    std::string expected;
  };
  // Slashes after a name are dropped, so "a/b/" gives "a/b.toml". Where there is no name to
  // extend, as in "a/../", the path comes back whole, slash included.
  const Row rows[] = {
      {"", ""},
      {"/", "/"},
      {"a/..", "a/.."},
      {"a/b", "a/b.toml"},
      {"a/b.c", "a/b.c.toml"},
      {"a/.cfg", "a/.cfg.toml"},
      {"b.", "b..toml"},
      {"a/b/", "a/b.toml"},
      {"/Preferences/com.pelvaro//", "/Preferences/com.pelvaro.toml"},
      {"a/../", "a/../"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Config::with_extension(row.path).native(), row.expected);
  }
}

TEST(Locations, JoinPath_AbsolutePartReplacesThePath) {
  EXPECT_EQ(join_path("/a", "/b"), "/b");
  EXPECT_EQ(join_path("/a/", "b"), "/a/b");
  EXPECT_EQ(join_path("", "b"), "b");
  // An empty part still adds the slash, which is how an empty application name reaches
  // with_extension as a folder path ending in "/".
  EXPECT_EQ(join_path("/a", ""), "/a/");
}

TEST(Locations, ParentFolder_OfEveryShapeOfPath) {
  // An empty string and no value are different answers: "name" gives "", while "" and "/" have no
  // folder at all.
  const struct {
    std::string path;
    std::optional<std::string> folder;
  } rows[] = {
      {"", std::nullopt}, {"/", std::nullopt},   {"//", std::nullopt}, {"name", ""},
      {"/name", "/"},     {"/a/b/name", "/a/b"}, {"a/name", "a"},      {"/a/b/", "/a/b"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(parent_folder(row.path), row.folder);
  }
}

}  // namespace
}  // namespace qel_common::config
