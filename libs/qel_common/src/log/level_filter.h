// Which records the file logger keeps: a default level, levels for module-path prefixes of
// the record's target, and an optional regular expression the message must contain a match
// of. Parsed from the logging environment variable ("info,libtessavar::ipc=trace/peer_uid")
// at logging set-up; the built-in default applies when the variable is absent or invalid.
#pragma once

#include <re2/re2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/qel_common/src/log/log.h"

namespace qel_common::log {

class LevelFilter {
 public:
  // Debug for every target, warn for the HTTP client, TLS and WebRTC library modules.
  static LevelFilter built_in_default();

  // "item{,item}[/regex]", each item "level" or "module=level"; absent on any error
  // (unknown level, white space inside a name, empty module name, more than one '=' in an
  // item, more than one '/', a regex that does not compile).
  static std::optional<LevelFilter> parse(std::string_view text);

  // The threshold of the longest module prefix that `target` begins with, else the default.
  Level threshold(std::string_view target) const;
  // The most verbose threshold of any target.
  Level max_level() const;
  bool message_passes(std::string_view message) const;

 private:
  struct ModuleLevel {
    std::string module;
    Level level;
  };

  LevelFilter(Level default_level, std::vector<ModuleLevel> modules,
              std::shared_ptr<const re2::RE2> message_filter);

  Level default_level_;
  std::vector<ModuleLevel> modules_;
  std::shared_ptr<const re2::RE2> message_filter_;  // null when every message passes
};

}  // namespace qel_common::log
