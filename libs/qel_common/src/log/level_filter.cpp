/*
 * Turns a filter string into thresholds and decides whether a record's level and message pass.
 * parse() splits the regex off at the slash, then reads the comma-separated items, and gives up at
 * the first error, so a filter is never half applied. Afterwards threshold() picks a level by
 * target, max_level() gives the upper bound over all targets, and message_passes() applies the
 * regex separately.
 */
#include "libs/qel_common/src/log/level_filter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "libs/qel_common/src/ascii_space.h"

namespace qel_common::log {
namespace {

// Ignores case by lowering only the input, so the names in the table must stay lower case. It does
// not trim; callers pass the name already trimmed.
std::optional<Level> parse_level(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Level>, 6> LEVELS = {{
      {"off", Level::Off},
      {"error", Level::Error},
      {"warn", Level::Warn},
      {"info", Level::Info},
      {"debug", Level::Debug},
      {"trace", Level::Trace},
  }};
  for (const auto& [text, level] : LEVELS) {
    bool same = text.size() == name.size() &&
                std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) {
                  // std::tolower is undefined for negative values other than EOF, which a plain
                  // char above 0x7F may be, hence the cast.
                  return a == std::tolower(static_cast<unsigned char>(b));
                });
    if (same) return level;
  }
  return std::nullopt;
}

}  // namespace

LevelFilter::LevelFilter(Level default_level, std::vector<ModuleLevel> modules,
                         std::shared_ptr<const re2::RE2> message_filter)
    : default_level_(default_level),
      modules_(std::move(modules)),
      message_filter_(std::move(message_filter)) {}

LevelFilter LevelFilter::built_in_default() {
  // Library modules that are chatty at debug level.
  return LevelFilter(Level::Debug,
                     {{"boost::beast", Level::Warn},
                      {"openssl", Level::Warn},
                      {"webrtc_sctp", Level::Warn},
                      {"webrtc", Level::Warn}},
                     nullptr);
}

std::optional<LevelFilter> LevelFilter::parse(std::string_view text) {
  std::string_view items = text;
  std::shared_ptr<const re2::RE2> message_filter;
  if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    std::string_view pattern = text.substr(slash + 1);
    // A pattern therefore cannot contain a slash, not even an escaped one.
    if (pattern.find('/') != std::string_view::npos) return std::nullopt;
    re2::RE2::Options options;
    // A bad pattern is reported by the absent result alone; RE2 would otherwise also log it by
    // itself.
    options.set_log_errors(false);
    // RE2 objects cannot be copied; sharing one lets a LevelFilter be copied without compiling the
    // pattern again.
    auto compiled = std::make_shared<const re2::RE2>(re2::StringPiece(pattern), options);
    if (!compiled->ok()) return std::nullopt;
    message_filter = std::move(compiled);
    items = text.substr(0, slash);
  }

  // Without a bare level, targets that no module names are off.
  Level default_level = Level::Off;
  std::vector<ModuleLevel> modules;
  while (true) {
    size_t comma = items.find(',');
    std::string_view item = trim_ascii_space(items.substr(0, comma));
    // Empty items are skipped, so "debug,,info," is valid; of its two bare levels the later one,
    // info, holds.
    if (!item.empty()) {
      size_t equals = item.find('=');
      if (equals == std::string_view::npos) {
        auto level = parse_level(item);
        if (!level) return std::nullopt;
        default_level = *level;
      } else {
        std::string_view module = trim_ascii_space(item.substr(0, equals));
        std::string_view level_name = trim_ascii_space(item.substr(equals + 1));
        if (level_name.find('=') != std::string_view::npos) return std::nullopt;
        auto level = parse_level(level_name);
        if (!level || module.empty() || has_ascii_space(module)) return std::nullopt;
        modules.push_back(ModuleLevel{std::string(module), *level});
      }
    }
    // Tested after the item is handled, so the last one counts too. Without this exit, npos + 1
    // would wrap to 0, nothing would be removed and the loop would not end.
    if (comma == std::string_view::npos) break;
    items.remove_prefix(comma + 1);
  }
  return LevelFilter(default_level, std::move(modules), std::move(message_filter));
}

// Prefixes are compared as plain text, not by "::" parts: "webrtc" also covers
// "webrtc_sctp::association". With "libtessavar::ipc=trace,libtessavar::ipc::ipc_auth=error", the
// target "libtessavar::ipc::ipc_fs" matches just the first item and gets trace.
Level LevelFilter::threshold(std::string_view target) const {
  Level level = default_level_;
  size_t longest = 0;  // module names are never empty
  // Among equal prefixes the later item wins, as a later setting overrides an earlier one.
  for (const auto& entry : modules_) {
    // Only strictly shorter names are skipped; an equal length must get through for the later item
    // to win.
    if (!target.starts_with(entry.module) || entry.module.size() < longest) continue;
    level = entry.level;
    longest = entry.module.size();
  }
  return level;
}

// Must not be lower than what threshold() can return, because the facade drops records above it
// without asking the filter. "error,libtessavar::ipc=trace" gives trace.
Level LevelFilter::max_level() const {
  Level most = default_level_;
  for (const auto& entry : modules_) most = std::max(most, entry.level);
  return most;
}

bool LevelFilter::message_passes(std::string_view message) const {
  return !message_filter_ ||
         re2::RE2::PartialMatch(re2::StringPiece(message.data(), message.size()), *message_filter_);
}

}  // namespace qel_common::log
