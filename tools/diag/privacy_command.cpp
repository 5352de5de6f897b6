// The `privacy` command: turns privacy mode on and off on simulated displays described on the
// command line, tries the input block with one hardware and one self-posted key, and prints each
// display's tables, the tap and the system-log lines after each step.
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "libs/hostos/testing/simulated_platform.h"
#include "src/privacy_mode/native_blackout.h"
#include "tools/diag/command.h"

namespace diag {
namespace {

using hostos::sim::FailWhen;
using qel_common::Result;

// ID:UUID:CAPACITY[:FAULT], UUID "-" for none; FAULT is get-fails, blackout-fails or
// restore-fails.
struct DisplaySpec {
  hostos::DisplayId id = 0;
  // Empty when the text gave "-".
  std::optional<std::string> uuid;
  uint32_t capacity = 0;
  // Empty means that no call is made to fail.
  std::string fault;
};

// Keeps empty parts: "7::256" gives "7", "" and "256", and an empty text gives one empty part, so
// the result is never empty.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::optional<uint32_t> parse_u32(const std::string& text) {
  uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end check is what refuses
  // "12x". An empty text, a sign or a value above 32 bits is refused through the error code.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<DisplaySpec> parse_display(const std::string& text) {
  auto parts = split(text, ':');
  // The colon separates the parts, so a UUID that contains one cannot be given.
  if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
  auto id = parse_u32(parts[0]);
  auto capacity = parse_u32(parts[2]);
  // A bound on the capacity keeps the printed tables, and the memory, small.
  if (!id || !capacity || *capacity > 4096) return std::nullopt;
  // For "1:-:256" this gives id 1, capacity 256, no UUID and no fault.
  DisplaySpec spec{*id, std::nullopt, *capacity, parts.size() == 4 ? parts[3] : ""};
  if (parts[1] != "-") spec.uuid = parts[1];
  // A trailing colon, as in "1:-:256:", leaves an empty fourth part, which counts as no fault.
  if (!spec.fault.empty() && spec.fault != "get-fails" && spec.fault != "blackout-fails" &&
      spec.fault != "restore-fails") {
    return std::nullopt;
  }
  return spec;
}

void plug(hostos::testing::SimulatedPlatform& platform, const DisplaySpec& spec) {
  hostos::sim::SimDisplays& displays = platform.displays();
  displays.add_display({spec.id, spec.uuid, spec.capacity});
  if (spec.fault == "get-fails") displays.fail_get(spec.id, hostos::DISPLAY_FAILURE);
  // The two set faults depend on the kind of tables being set, so that turning on can fail while
  // restoring works, or the reverse.
  if (spec.fault == "blackout-fails") {
    displays.fail_set(spec.id, hostos::DISPLAY_FAILURE, FailWhen::ZeroTables);
  }
  if (spec.fault == "restore-fails") {
    displays.fail_set(spec.id, hostos::DISPLAY_FAILURE, FailWhen::OtherTables);
  }
}

// Each sample brings its own leading space, so the caller's format has none after the colon and an
// empty table prints nothing there.
std::string samples(const std::vector<float>& table) {
  std::string text;
  for (float sample : table) text += fmt::format(" {:g}", sample);
  return text;
}

void print_state(hostos::testing::SimulatedPlatform& platform) {
  std::vector<hostos::DisplayId> online;
  (void)hostos::displays().online_displays(online);
  for (hostos::DisplayId id : online) {
    hostos::GammaTables tables = platform.displays().tables(id);
    std::printf("  display %u (%s)\n    red:%s\n    green:%s\n    blue:%s\n", id,
                hostos::displays().uuid(id).value_or("no UUID").c_str(),
                samples(tables.red).c_str(), samples(tables.green).c_str(),
                samples(tables.blue).c_str());
  }
  auto taps = platform.events().taps();
  // Describes the first tap only; the empty check must come first because front() needs an
  // element.
  std::printf("  tap: %s\n", taps.empty()           ? "none"
                             : taps.front().enabled ? "installed, enabled"
                                                    : "installed, disabled");
  for (const std::string& line : platform.system_log().lines()) {
    std::printf("  log: %s\n", line.c_str());
  }
  // Emptied so that the next step prints only the lines logged since this one.
  platform.system_log().clear();
}

// Where a key that claims the hardware state ends, with or without the self-posted mark.
void try_input_block(hostos::testing::SimulatedPlatform& platform) {
  for (int64_t mark : {0, 100}) {
    // The list keeps growing over both keys, so the count before each key is the baseline. If the
    // first key takes it from 0 to 1, the second counts as swallowed only when it reaches 2.
    size_t swallowed = platform.events().swallowed().size();
    hostos::Event key;
    key.type = hostos::EventType::KeyDown;
    key.set_integer_field(hostos::EventField::SourceUserData, mark);
    platform.events().inject_hardware(key);
    platform.pump();
    bool blocked = platform.events().swallowed().size() > swallowed;
    std::printf("  hardware key with user data %lld: %s\n", static_cast<long long>(mark),
                blocked ? "swallowed" : "passed");
  }
}

// All arguments are parsed before the platform is built, so a bad one ends the command with
// nothing printed by the steps below.
Result<void> privacy(const Command& self, std::span<const std::string> args) {
  std::vector<DisplaySpec> at_start;
  std::vector<DisplaySpec> plugged_while_on;
  for (size_t i = 0; i < args.size(); ++i) {
    // The option covers just the argument after it: in "--plug 2:-:4 1:-:4" display 2 is plugged
    // in later and display 1 is there from the start. A final "--plug" with nothing after it is a
    // usage error.
    bool while_on = args[i] == "--plug";
    if (while_on && ++i == args.size()) return usage_error(self);
    auto spec = parse_display(args[i]);
    if (!spec) return usage_error(self);
    (while_on ? plugged_while_on : at_start).push_back(*spec);
  }

  // Neither privacy call is handed the platform, yet it has to exist before the first and outlive
  // the last, so it stays a local of the whole command.
  hostos::testing::SimulatedPlatform platform;
  for (const DisplaySpec& spec : at_start) plug(platform, spec);
  platform.pump();
  std::printf("before:\n");
  print_state(platform);

  // A false result does not end the run: the state after a failed call is printed like any other.
  std::printf("turn on: %s\n", MacSetPrivacyMode(true) ? "true" : "false");
  print_state(platform);
  try_input_block(platform);
  for (const DisplaySpec& spec : plugged_while_on) plug(platform, spec);
  if (!plugged_while_on.empty()) {
    // Long enough for the blackout monitor's whole window.
    platform.advance(std::chrono::seconds(6));
    std::printf("after plugging in:\n");
    print_state(platform);
  }

  std::printf("turn off: %s\n", MacSetPrivacyMode(false) ? "true" : "false");
  print_state(platform);
  return {};
}

const CommandRegistration PRIVACY(
    {"privacy", "[--plug ID:UUID:CAPACITY[:FAULT]]... ID:UUID:CAPACITY[:FAULT]...", privacy});

}  // namespace
}  // namespace diag
