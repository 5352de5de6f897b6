/*
 * Runs the load and store of record files against real files under a TempHome, then compares the
 * folder's names, the files' bytes and modes, and the captured log lines with exact expectations.
 * Loading and storing are linked by state: a load that fails marks its path, and the next store of
 * that path keeps the damaged file under a side name before replacing it. Tests of that behaviour
 * therefore load before they store. Fake clocks and processes fix the time, process id and thread
 * number that go into temporary and kept names.
 */
#include "libs/qel_common/src/config/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "libs/hostos/testing/fake_clock.h"
#include "libs/hostos/testing/fake_process.h"
#include "libs/hostos/testing/fake_process_table.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/local_config.h"
#include "libs/qel_common/src/config/testing/printers.h"
#include "libs/qel_common/src/config/testing/temp_home.h"
#include "libs/qel_common/src/log/testing/capture.h"

namespace qel_common::config {
namespace {

namespace fs = std::filesystem;
using log::Level;
using log::testing::CaptureLog;

// Error messages only, in the order logged, so the trace line of a `Config` load and the warning
// about a kept file don't disturb exact comparisons.
std::vector<std::string> errors(const CaptureLog& capture) {
  std::vector<std::string> out;
  for (const auto& record : capture.records()) {
    if (record.level == Level::Error) out.push_back(record.message);
  }
  return out;
}

// Sorted because a directory iterator gives entries in no fixed order. Comparing the full list
// also reveals a temporary file left behind.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().native());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Differs from a default `Config2`, so reading it back equal proves that the file was used. The
// dot in the key and the newline in the value need quoting and escaping in TOML.
Config2 sample_config2() {
  Config2 config;
  config.rendezvous_server = "rs.example:21116";
  config.nat_type = 2;
  config.options = {{"a.b", "x\ny"}};
  return config;
}

// Binary mode keeps the bytes exact, which the rows with BOMs and invalid UTF-8 rely on. An
// existing file is truncated in place and keeps its inode and mode.
void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Gives an empty string when the file cannot be opened, so a path that is missing both before and
// after a step compares equal.
std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(LoadRecord, FileProblems_AreClassified) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string error;  // the kind's text, empty when nothing is logged
    std::string enc_id;
  };
  // The kind follows from the step that fails. A folder opens for reading but fails at the first
  // read; a file in the folder's place already fails the open, with an error other than ENOENT, so
  // it doesn't pass as a missing file. The UTF-8 check runs before the parser, so bad bytes are a
  // read failure even inside a comment.
  const Row rows[] = {
      {"no file", [](const fs::path&) {}, "", ""},
      {"empty file", [](const fs::path& p) { write_file(p, ""); }, "", ""},
      {"one BOM", [&](const fs::path& p) { write_file(p, bom + "enc_id = 'x'\n"); }, "", "x"},
      {"two BOMs", [&](const fs::path& p) { write_file(p, bom + bom + "enc_id = 'x'\n"); },
       "Bad TOML data", ""},
      {"not TOML", [](const fs::path& p) { write_file(p, "enc_id = \n"); }, "Bad TOML data", ""},
      {"not UTF-8, even in a comment",
       [](const fs::path& p) { write_file(p, "enc_id = 'x'\n# \xC0\xAF\n"); },
       "Failed to read configuration file", ""},
      {"a folder in the file's place", [](const fs::path& p) { fs::create_directories(p); },
       "Failed to read configuration file", ""},
      {"a file in the folder's place", [](const fs::path& p) { write_file(p.parent_path(), ""); },
       "Failed to load configuration file", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    testing::TempHome home;
    // Asked for only once `home` exists, as the path depends on the home folder.
    const fs::path path = Config::file_("");
    row.make(path);
    CaptureLog capture;
    Config loaded = Config::load_<Config>("");
    EXPECT_EQ(loaded.enc_id, row.enc_id);
    std::vector<std::string> expected;
    if (!row.error.empty())
      expected.push_back("Failed to load config '" + path.native() + "': " + row.error);
    // Compared for the rows without an error too: a missing or empty file must log none.
    EXPECT_EQ(errors(capture), expected);
  }
}

// Without a home folder the record path is empty, and opening an empty path fails with ENOENT, so
// the load treats it as a missing file. Storing is stricter; see NoHomeFolder_IsABadFolder.
TEST(LoadRecord, NoHomeFolder_GivesDefaultsSilently) {
  hostos::testing::Override<hostos::User> user(
      std::make_unique<hostos::testing::FakeUser>(std::nullopt));
  CaptureLog capture(Level::Error);
  EXPECT_EQ(Config::load_<Config2>("2"), Config2{});
  EXPECT_TRUE(capture.records().empty());
}

TEST(LoadRecord, ConfigTraceLine_LeavesTheSecretsOut) {
  testing::TempHome home;
  // `id` is left out, so the trace line shows it as an empty string; the three secret fields are
  // set, to prove that they are hidden and not just empty.
  write_file(Config::file_(""),
             "enc_id = 'visible'\npassword = 'hunter2'\nsalt = 'pepper'\n"
             "key_pair = [[201], [202]]\n");
  write_file(Config::file_("2"), "unlock_pin = 'pin'\n");
  CaptureLog capture;
  Config::load_<Config>("");
  Config::load_<Config2>("2");
  auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);  // Config2 is never logged
  EXPECT_EQ(records[0].level, Level::Trace);
  EXPECT_EQ(records[0].message,
            "Config { id: \"\", enc_id: \"visible\", password: <hidden>, salt: <hidden>, "
            "key_pair: <hidden>, key_confirmed: false, keys_confirmed: {} }");
  for (const char* secret : {"hunter2", "pepper", "201", "202"}) {
    EXPECT_EQ(records[0].message.find(secret), std::string::npos) << secret;
  }
}

// Nothing was loaded from this path before the store, so no side copy is expected, and an empty
// capture shows that success logs nothing, not even a warning.
TEST(WriteRecordFile, MissingFolders_AreCreatedAndTheFileIsPrivate) {
  testing::TempHome home;
  const fs::path path = Config::file_("2");
  CaptureLog capture;
  write_record_file(sample_config2(), "2");
  EXPECT_EQ(Config::load_<Config2>("2"), sample_config2());
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"VintORAL2.toml"});
  EXPECT_TRUE(capture.records().empty());
}

// The old mode goes away with the old file: the store renames a new 0600 file over it and never
// changes the mode of the one in place.
TEST(WriteRecordFile, OpenFileMode_BecomesPrivate) {
  testing::TempHome home;
  const fs::path path = Config::file_("");
  write_file(path, "");
  fs::permissions(path, fs::perms::all);
  write_record_file(Config{}, "");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WriteRecordFile, Failures_AreLoggedAndLeaveNothingBehind) {
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> make;  // given the Config2 file's path
    std::function<void()> store;
    std::string error;
  };
  // The byte 0xff never occurs in UTF-8, so `to_toml` gives an error instead of text.
  Config2 not_text;
  not_text.options = {{"k", "\xff"}};
  // Each row stops the store at a later or earlier step: creating the folder, the final rename,
  // which cannot replace a folder with a file, and making the text. In the rename row a complete
  // temporary file already exists and has to be unlinked; in the text row none has been created
  // yet.
  const Row rows[] = {
      {"a file in the folder's place", [](const fs::path& p) { write_file(p.parent_path(), ""); },
       [] { write_record_file(sample_config2(), "2"); },
       "Failed to store 2 config: Failed to create directory"},
      {"a folder in the file's place",
       [](const fs::path& p) { fs::create_directories(p.parent_path() / "VintORAL_local.toml"); },
       [] { write_record_file(LocalConfig{}, "_local"); },
       "Failed to store _local config: Failed to write configuration file"},
      {"a text that is not UTF-8", [](const fs::path& p) { write_file(p, "serial = 9\n"); },
       [&] { write_record_file(not_text, "2"); },
       "Failed to store 2 config: Failed to serialize configuration data into TOML"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    testing::TempHome home;
    const fs::path path = Config::file_("2");
    row.make(path);
    // In the first row the parent is a plain file, which cannot be listed, hence the check here
    // and again after the store.
    auto before = fs::is_directory(path.parent_path()) ? names_in(path.parent_path())
                                                       : std::vector<std::string>{};
    std::string content_before = read_file(path);
    CaptureLog capture;
    row.store();
    EXPECT_EQ(errors(capture), std::vector<std::string>{row.error});
    if (fs::is_directory(path.parent_path())) {
      EXPECT_EQ(names_in(path.parent_path()), before);
    }
    EXPECT_EQ(read_file(path), content_before);
  }
}

TEST(WriteRecordFile, NoHomeFolder_IsABadFolder) {
  hostos::testing::Override<hostos::User> user(
      std::make_unique<hostos::testing::FakeUser>(std::nullopt));
  CaptureLog capture;
  write_record_file(Config{}, "");
  // The two spaces after "store" enclose the empty suffix. The folder is checked before anything
  // is created, so the store ends there.
  EXPECT_EQ(errors(capture),
            std::vector<std::string>{
                "Failed to store  config: Bad configuration directory: \"\" is a root or prefix"});
}

TEST(WriteRecordFile, TakenTemporaryName_IsNeverOpened) {
  testing::TempHome home;
  hostos::testing::Override<hostos::Process> process(
      std::make_unique<hostos::testing::FakeProcess>(77, 5));
  hostos::testing::FakeClock clock(
      std::chrono::system_clock::time_point(std::chrono::nanoseconds(1234)), 0);
  const fs::path path = Config::file_("");
  // Exactly the name a store would pick: process 77, thread 5 and the clock's 1234 ns, in place of
  // the ".toml" extension.
  const fs::path taken = path.parent_path() / "VintORAL.77_ThreadId(5)_1234";
  write_file(taken, "someone else's");
  CaptureLog capture;
  // The clock stands still, so every new name is the taken one again.
  write_record_file(Config{}, "");
  // Every attempt up to the limit finds the name taken, and the last EEXIST is reported as a
  // failure to open.
  EXPECT_EQ(errors(capture),
            std::vector<std::string>{"Failed to store  config: Failed to open configuration file"});
  EXPECT_EQ(read_file(taken), "someone else's");
  EXPECT_FALSE(fs::exists(path));
  // One nanosecond is enough: the next name ends in 1235, which is free.
  clock.advance(std::chrono::nanoseconds(1));
  write_record_file(Config{}, "");
  EXPECT_TRUE(fs::exists(path));
}

TEST(WriteRecordFile, FileThatFailedToLoad_IsKeptOnceBeforeItIsReplaced) {
  testing::TempHome home;
  hostos::testing::FakeClock clock(
      std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)), 0);
  const fs::path path = Config::file_("2");
  // The string after `unlock_pin` is never closed, so the whole file fails to parse and even the
  // valid `serial` is not taken over.
  const std::string damaged = "serial = 7\nunlock_pin = 'pin\n";
  write_file(path, damaged);
  CaptureLog capture;
  EXPECT_EQ(Config::load_<Config2>("2"), Config2{});
  write_record_file(sample_config2(), "2");
  // The clock's 1700000000 seconds written as nanoseconds.
  const std::string kept_name = "VintORAL2.toml.bad-1700000000000000000";
  EXPECT_EQ(names_in(path.parent_path()), (std::vector<std::string>{"VintORAL2.toml", kept_name}));
  EXPECT_EQ(read_file(path.parent_path() / kept_name), damaged);
  EXPECT_EQ(Config::load_<Config2>("2"), sample_config2());
  EXPECT_EQ(
      capture.count("Kept configuration file '" + path.native() + "' that failed to load as '" +
                    (path.parent_path() / kept_name).native() + "'"),
      1u);
  // Keeping the file cleared its mark, so this store makes no copy. With the clock moved on, a
  // wrongly made second copy would get a name of its own and raise the count to three.
  clock.advance(std::chrono::seconds(1));
  write_record_file(sample_config2(), "2");
  EXPECT_EQ(names_in(path.parent_path()).size(), 2u);
}

TEST(WriteRecordFile, FileThatFailsToLoadAgain_IsKeptBesideTheEarlierCopy) {
  testing::TempHome home;
  // A clock that stands still (or reads before the epoch) gives the same time to both copies.
  hostos::testing::FakeClock clock(
      std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)), 0);
  const fs::path path = Config::file_("2");
  const std::string damaged[] = {"serial = \n", "nat_type = \n"};
  for (const std::string& content : damaged) {
    // Leaves the copy kept in the first round untouched: that copy is a hard link to the old file,
    // and the store's rename has since put a different file at `path`.
    write_file(path, content);
    Config::load_<Config2>("2");
    write_record_file(sample_config2(), "2");
  }
  const fs::path kept = path.parent_path() / "VintORAL2.toml.bad-1700000000000000000";
  // The second copy finds the stamped name taken and gets the count "-2" instead of replacing the
  // first.
  EXPECT_EQ(names_in(path.parent_path()),
            (std::vector<std::string>{"VintORAL2.toml", kept.filename().native(),
                                      kept.filename().native() + "-2"}));
  EXPECT_EQ(read_file(kept), damaged[0]);
  EXPECT_EQ(read_file(kept.native() + "-2"), damaged[1]);
}

TEST(WriteRecordFile, LeftoverTemporaryFiles_OnlyThoseOfEndedProcessesAreRemoved) {
  testing::TempHome home;
  hostos::testing::Override<hostos::Process> process(
      std::make_unique<hostos::testing::FakeProcess>(77, 5));
  auto table = std::make_unique<hostos::testing::FakeProcessTable>();
  // Process 500 is the only one in the table, so 600 and 601 count as ended. Process 77 is not
  // listed either, yet its file must stay because it is the storing process itself.
  table->add(500, "service");
  hostos::testing::Override<hostos::ProcessTable> processes(std::move(table));
  const fs::path folder = Config::file_("").parent_path();
  const std::vector<std::string> kept = {
      "VintORAL.500_ThreadId(1)_9",   // its process still runs
      "VintORAL.77_ThreadId(2)_9",    // this process's own
      "VintORAL2.600_ThreadId(1)_9",  // another record's
      "VintORAL.600_ThreadId(1)_9x",  // not a temporary name
      "VintORAL.600_ThreadId()_9",    // nor this
      "VintORAL.toml.bad-600",        // a kept copy, not a temporary file
  };
  for (const auto& name : kept) write_file(folder / name, "x");
  // These two have the full form of a temporary name for this record and belong to ended
  // processes, so the store removes them.
  write_file(folder / "VintORAL.600_ThreadId(1)_9", "sealed secrets");
  write_file(folder / "VintORAL.601_ThreadId(3)_12", "sealed secrets");
  write_record_file(Config{}, "");
  std::vector<std::string> expected = kept;
  expected.push_back("VintORAL.toml");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder), expected);
}

TEST(WriteRecordFile, KeptCopies_ArePrivateAndOnlyTheThreeNewestStay) {
  testing::TempHome home;
  hostos::testing::FakeClock clock(
      std::chrono::system_clock::time_point(std::chrono::nanoseconds(300)), 0);
  const fs::path path = Config::file_("2");
  const fs::path folder = path.parent_path();
  // With the new copy at 300, the three newest are 300, 200-2 and 200, so 100 and 20 are removed.
  // "bad-x" carries no time: it is neither counted nor removed.
  for (const char* old : {"bad-100", "bad-20", "bad-200", "bad-200-2", "bad-x"}) {
    write_file(folder / (std::string("VintORAL2.toml.") + old), "older");
  }
  write_file(path, "serial = \n");
  // Readable by others on purpose: the kept copy is a link to this very file and would have the
  // same mode if the store did not set it to 0600.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  // This failing load marks the path; without it the store would replace the file and keep no
  // copy.
  Config::load_<Config2>("2");
  write_record_file(sample_config2(), "2");
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{"VintORAL2.toml", "VintORAL2.toml.bad-200",
                                      "VintORAL2.toml.bad-200-2", "VintORAL2.toml.bad-300",
                                      "VintORAL2.toml.bad-x"}));
  EXPECT_EQ(fs::status(folder / "VintORAL2.toml.bad-300").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

// A missing file is not a failed load, so the path is not marked and the store has nothing to set
// aside.
TEST(WriteRecordFile, MissingFile_IsNotKept) {
  testing::TempHome home;
  Config::load_<Config2>("2");
  write_record_file(sample_config2(), "2");
  EXPECT_EQ(names_in(Config::file_("2").parent_path()), std::vector<std::string>{"VintORAL2.toml"});
}

}  // namespace
}  // namespace qel_common::config
