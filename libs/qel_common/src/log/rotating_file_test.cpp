/*
 * Drives RotatingFile::write with made-up local times, then compares folder listings and file
 * contents. No test waits for a real clock: the time handed over with a record decides the date
 * change and the stamp of a file begun by that record. The first write of a RotatingFile object
 * does the opening work, so files planted before it play the part of an earlier run. Tests that
 * loop over cases give each case a folder of its own, because files left by one case would change
 * the listings and restart numbers of the next.
 */
#include "libs/qel_common/src/log/rotating_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "libs/hostos/clock.h"
#include "libs/qel_common/src/log/creation_time.h"
#include "libs/qel_common/src/testing/temp_dir.h"

namespace qel_common::log {
namespace {

using namespace std::chrono;

// Holds the base name "service" that settings() passes, so the two must change together.
constexpr const char* CURRENT = "service_rCURRENT.log";

// sys_days counts from the Unix epoch without any time zone, so the result does not depend on the
// zone of the machine running the test.
system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s);
}

// With an offset of 0 the local fields equal the arguments, so the expected file names can be read
// straight off the call.
LocalTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return local_time(utc(y, mo, d, h, mi, s), 0);
}

class RotatingFileTest : public ::testing::Test {
 protected:
  // rotation_bytes and files_kept stay at their defaults, so the short records written here cannot
  // rotate by size unless a test lowers the limit.
  RotatingFileSettings settings() const { return {dir.path(), "service"}; }

  // A directory iterator gives entries in no set order; sorting lets a test compare the whole
  // listing, which also catches files that should not be there.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  qel_common::testing::TempDir dir;
};

TEST_F(RotatingFileTest, Records_GoToTheCurrentFileInOrder) {
  RotatingFile file(settings());
  file.write("a\n", at(2024, 5, 1, 10, 0, 0));
  file.write("b\n", at(2024, 5, 1, 10, 0, 1));
  EXPECT_EQ(names(), std::vector<std::string>{CURRENT});
  EXPECT_EQ(dir.read(CURRENT), "a\nb\n");
}

TEST_F(RotatingFileTest, EarlierRunsFile_IsMovedToItsCreationTimeAtTheFirstRecord) {
  // The second round plants a file under the very name the old one should get, so the move has to
  // take the first restart number instead of overwriting it.
  for (bool name_taken : {false, true}) {
    SCOPED_TRACE(name_taken);
    qel_common::testing::TempDir fresh;
    fresh.write(CURRENT, "old\n");
    UniqueFd folder(::open(fresh.path().c_str(), O_RDONLY | O_DIRECTORY));
    // Read before the first record is written, because that record moves the file and begins
    // another one under this name.
    auto created = creation_time(folder.get(), CURRENT);
    ASSERT_TRUE(created.has_value());
    // The offset is looked up for the creation moment, not for the present, so the expected name
    // follows the zone rule in force when the file was made.
    LocalTime begun = local_time(*created, hostos::clock().utc_offset_seconds(*created));
    std::string stamp = fmt::format("service_r{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", begun.year,
                                    begun.month, begun.day, begun.hour, begun.minute, begun.second);
    if (name_taken) fresh.write(stamp + ".log", "older\n");

    RotatingFile file({fresh.path(), "service"});
    // A record time far from the creation time shows that the old file's stamp does not come from
    // the record that moves it.
    file.write("new\n", at(2030, 1, 1, 0, 0, 0));
    EXPECT_EQ(fresh.read(stamp + (name_taken ? ".restart-0000.log" : ".log")), "old\n");
    EXPECT_EQ(fresh.read(CURRENT), "new\n");
  }
}

TEST_F(RotatingFileTest, RotatedName_TakesTheNextRestartNumberOfItsTime) {
  struct Case {
    std::vector<std::string> existing;
    std::string expected;
  };
  const std::string stamp = "service_r2024-05-01_10-00-00";
  // A compressed file still occupies its name. With restarts 0000 and 0002 present the next number
  // is 0003, one past the highest, and the gap at 0001 is not filled. Files of another second or
  // another base name do not count.
  const Case cases[] = {
      {{}, stamp + ".log"},
      {{stamp + ".log"}, stamp + ".restart-0000.log"},
      {{stamp + ".log.gz"}, stamp + ".restart-0000.log"},
      {{stamp + ".log", stamp + ".restart-0000.log.gz", stamp + ".restart-0002.log"},
       stamp + ".restart-0003.log"},
      {{"service_r2024-05-01_10-00-01.log", "other_r2024-05-01_10-00-00.log"}, stamp + ".log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    qel_common::testing::TempDir fresh;
    for (const auto& name : c.existing) fresh.write(name, "x");
    RotatingFile file({fresh.path(), "service"});
    file.write("day one\n", at(2024, 5, 1, 10, 0, 0));
    // The new date forces the move, while the stamp comes from the first record's time, 10:00:00
    // on the day before.
    file.write("day two\n", at(2024, 5, 2, 0, 0, 0));
    EXPECT_EQ(fresh.read(c.expected), "day one\n");
    EXPECT_EQ(fresh.read(CURRENT), "day two\n");
  }
}

TEST_F(RotatingFileTest, PastTheSizeLimit_RotatesBeforeTheNextRecord) {
  RotatingFileSettings small = settings();
  // Two records of 50 bytes bring the file to exactly 100, which is not past the limit; the third
  // brings it to 150. So records 3 and 6 each begin a new file, leaving 0 to 2, 3 to 5, and 6.
  small.rotation_bytes = 100;
  RotatingFile file(small);
  const std::string line(48, 'x');  // 50 bytes with its number and line break
  // One fixed time for all seven records gives both moved files the same stamp, which forces the
  // second onto a restart number.
  LocalTime now = at(2024, 5, 1, 10, 0, 0);
  // Exactly at the limit nothing rotates; the record after passing it starts a new file.
  for (int i = 0; i < 7; ++i) file.write(line + std::to_string(i) + "\n", now);
  // Listed in byte order, as names() sorts: digits come before "CURRENT", and ".log" before
  // ".restart".
  EXPECT_EQ(names(),
            (std::vector<std::string>{"service_r2024-05-01_10-00-00.log",
                                      "service_r2024-05-01_10-00-00.restart-0000.log", CURRENT}));
  EXPECT_EQ(dir.read("service_r2024-05-01_10-00-00.log"),
            line + "0\n" + line + "1\n" + line + "2\n");
  EXPECT_EQ(dir.read(CURRENT), line + "6\n");
}

TEST_F(RotatingFileTest, LocalDateChange_RotatesWhateverTheUtcDate) {
  struct Case {
    system_clock::time_point first;
    system_clock::time_point second;
    bool rotates;
  };
  const long india = 5 * 3600 + 1800;
  // With 19,800 seconds added, 18:29:59 becomes 23:59:59 and one second later the date changes. In
  // the second case 23:00 and 01:00 become 04:30 and 06:30, both on 2 May.
  const Case cases[] = {
      // 23:59:59 and 00:00:00 local time.
      {utc(2024, 5, 1, 18, 29, 59), utc(2024, 5, 1, 18, 30, 0), true},
      // Different UTC dates, the same local date.
      {utc(2024, 5, 1, 23, 0, 0), utc(2024, 5, 2, 1, 0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotates);
    qel_common::testing::TempDir fresh;
    RotatingFile file({fresh.path(), "service"});
    file.write("first\n", local_time(c.first, india));
    file.write("second\n", local_time(c.second, india));
    EXPECT_EQ(fresh.read(CURRENT), c.rotates ? "second\n" : "first\nsecond\n");
    if (c.rotates) {
      EXPECT_EQ(fresh.read("service_r2024-05-01_23-59-59.log"), "first\n");
    }
  }
}

TEST_F(RotatingFileTest, AfterOpening_KeepsTheNewest31RotatedFiles) {
  // Holds 35 names in the end: seconds 00 to 31, then three restarts of second 00. As 31 may stay,
  // four must go, and those are the four files of second 00.
  std::vector<std::string> ours;
  for (int second = 0; second < 32; ++second) {
    ours.push_back(fmt::format("service_r2024-01-01_00-00-{:02}.log", second));
  }
  for (int restart = 0; restart < 3; ++restart) {
    ours.push_back(fmt::format("service_r2024-01-01_00-00-00.restart-{:04}.log", restart));
  }
  // Two of these carry a 2020 stamp, older than all the names above, so they would be the first to
  // go if they were counted.
  const std::vector<std::string> others = {"service_r2020-01-01_00-00-00.log.gz", "notes.log",
                                           "other_r2020-01-01_00-00-00.log"};
  for (const auto& name : ours) dir.write(name, "x");
  for (const auto& name : others) dir.write(name, "x");

  RotatingFile file(settings());
  file.write("a\n", at(2024, 5, 1, 10, 0, 0));

  // The oldest time's plain file and its restarts go; compressed and foreign files stay.
  std::vector<std::string> expected = {ours.begin() + 1, ours.begin() + 32};
  expected.push_back(CURRENT);
  expected.insert(expected.end(), others.begin(), others.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(), expected);
}

TEST_F(RotatingFileTest, CurrentFileRemovedByOthers_IsBegunAgainAtTheNextRecord) {
  for (bool whole_folder : {false, true}) {
    SCOPED_TRACE(whole_folder ? "folder removed" : "file removed");
    qel_common::testing::TempDir fresh;
    const std::filesystem::path logs = fresh.path() / "Logs" / "service";
    std::filesystem::create_directories(logs);
    RotatingFile file({logs, "service"});
    EXPECT_TRUE(file.write("a\n", at(2024, 5, 1, 10, 0, 0)));
    // An open descriptor outlives the name of its file, so the next write would succeed into a
    // file nobody can find. The loss has to be noticed without any write error.
    std::filesystem::remove_all(whole_folder ? fresh.path() / "Logs" : logs / CURRENT);
    EXPECT_TRUE(file.write("b\n", at(2024, 5, 1, 10, 0, 1)));
    // A third record shows that the new file is kept and appended to, not begun again each time.
    EXPECT_TRUE(file.write("c\n", at(2024, 5, 1, 10, 0, 2)));
    EXPECT_EQ(fresh.read("Logs/service/" + std::string(CURRENT)), "b\nc\n");
  }
}

TEST_F(RotatingFileTest, CurrentFileMovedAwayByOthers_IsBegunAgainAtTheNextRotation) {
  RotatingFile file(settings());
  EXPECT_TRUE(file.write("a\n", at(2024, 5, 1, 10, 0, 0)));
  std::filesystem::rename(dir.path() / CURRENT, dir.path() / "archived.log");
  // A renamed file still has a name, so the check for a removed file does not catch it. At the
  // date change there is no current file left to move aside; the write must succeed all the same,
  // and no stamped file appears.
  EXPECT_TRUE(file.write("b\n", at(2024, 5, 2, 0, 0, 0)));
  EXPECT_TRUE(file.write("c\n", at(2024, 5, 2, 0, 0, 1)));
  EXPECT_EQ(names(), (std::vector<std::string>{"archived.log", CURRENT}));
  EXPECT_EQ(dir.read("archived.log"), "a\n");
  EXPECT_EQ(dir.read(CURRENT), "b\nc\n");
}

TEST_F(RotatingFileTest, LinkPlantedAsCurrentFile_IsNeverWrittenThrough) {
  std::filesystem::path outside = dir.write("outside/target", "untouched");
  std::filesystem::create_symlink(outside, dir.path() / CURRENT);
  RotatingFile file(settings());
  file.write("a\n", at(2024, 5, 1, 10, 0, 0));
  EXPECT_EQ(dir.read("outside/target"), "untouched");
  // is_symlink examines the entry itself without following it, so this tells a new plain file from
  // a link.
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / CURRENT));
  EXPECT_EQ(dir.read(CURRENT), "a\n");
}

}  // namespace
}  // namespace qel_common::log
