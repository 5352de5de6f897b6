/*
 * Tidies a record's folder by parsing file names. Each remover builds a name prefix, has
 * for_each_sibling hand it the rest of every matching name, and acts when that rest parses to its
 * last character. Temporary files are judged by whether the process in the name still runs, kept
 * copies by the time and count in theirs. Errors from listing or removing are dropped, not
 * reported.
 */
#include "libs/qel_common/src/config/record_leftovers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "libs/hostos/process.h"
#include "libs/hostos/process_table.h"

namespace qel_common::config {
namespace {

namespace fs = std::filesystem;

// Reads the decimal number at the start of `text` and steps over it.
std::optional<uint64_t> take_number(std::string_view& text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts no sign or leading space for an unsigned value, and a number beyond 64 bits
  // is an error. On failure `text` stays as it was.
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

bool take(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

// The process id in a temporary file's name after the prefix: "<pid>_ThreadId(<n>)_<number>".
std::optional<uint64_t> temp_file_pid(std::string_view rest) {
  auto pid = take_number(rest);
  // "812_ThreadId(3)_99" gives 812, while "812_ThreadId(3)_99.bak" leaves ".bak" over and is
  // refused.
  if (!pid || !take(rest, "_ThreadId(") || !take_number(rest) || !take(rest, ")_") ||
      !take_number(rest) || !rest.empty()) {
    return std::nullopt;
  }
  return pid;
}

// The order of a kept copy after "<name>.bad-": its time, then its count (1 without one).
std::optional<std::pair<uint64_t, uint64_t>> bad_copy_order(std::string_view rest) {
  auto time = take_number(rest);
  if (!time) return std::nullopt;
  if (rest.empty()) return std::pair(*time, uint64_t{1});
  if (!take(rest, "-")) return std::nullopt;
  auto count = take_number(rest);
  if (!count || !rest.empty()) return std::nullopt;
  return std::pair(*time, *count);
}

// Calls `visit(name)` for every entry of `path`'s folder whose name begins with `prefix`.
template <typename Visit>
void for_each_sibling(const std::string& path, std::string_view prefix, Visit visit) {
  fs::path folder = fs::path(path).parent_path();
  std::error_code error;
  // A bare file name has an empty parent path, which stands for the current folder. If the folder
  // can't be opened, the loop doesn't run.
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::string name = entries->path().filename().native();
    if (std::string_view(name).starts_with(prefix))
      visit(entries->path(), name.substr(prefix.size()));
  }
}

}  // namespace

std::string temp_path_prefix(const std::string& path) {
  size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  size_t dot = path.rfind('.');
  // "/a/rec.toml" gives "/a/rec.", but the dots in "/a.d/rec" and "/a/.rec" start no extension, so
  // those paths gain a dot at the end.
  if (dot != std::string::npos && dot > name_start) return path.substr(0, dot + 1);
  return path + ".";
}

void remove_dead_temp_files(const std::string& path) {
  const std::string prefix = fs::path(temp_path_prefix(path)).filename().native();
  const uint64_t own = static_cast<uint64_t>(hostos::process().pid());
  for_each_sibling(path, prefix, [&](const fs::path& file, std::string_view rest) {
    auto pid = temp_file_pid(rest);
    // A number above UINT32_MAX would be cut to some other process's id by the cast below.
    if (!pid || *pid == own || *pid > UINT32_MAX) return;
    if (hostos::process_table().is_running(static_cast<uint32_t>(*pid))) return;
    std::error_code ignored;  // a file another store removed meanwhile is gone all the same
    if (!fs::is_directory(fs::symlink_status(file, ignored))) fs::remove(file, ignored);
  });
}

void remove_old_bad_copies(const std::string& path) {
  const std::string prefix = fs::path(path).filename().native() + ".bad-";
  std::vector<std::tuple<uint64_t, uint64_t, fs::path>> copies;
  for_each_sibling(path, prefix, [&](const fs::path& file, std::string_view rest) {
    if (auto order = bad_copy_order(rest)) copies.emplace_back(order->first, order->second, file);
  });
  if (copies.size() <= BAD_COPIES_KEPT) return;
  // Tuples compare as numbers, time first and then count, so time 9 comes before 10, which sorting
  // by name would reverse.
  std::sort(copies.begin(), copies.end());
  // With five copies and three kept, i takes 0 and 1, the two oldest.
  for (size_t i = 0; i + BAD_COPIES_KEPT < copies.size(); ++i) {
    std::error_code ignored;
    fs::remove(std::get<2>(copies[i]), ignored);
  }
}

}  // namespace qel_common::config
