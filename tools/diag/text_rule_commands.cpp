// Commands that print what the endpoint text rules make of a text: check-ws, check-port,
// increase-port and split-host-port.
#include <fmt/format.h>

#include <cstdio>

#include "libs/qel_common/src/host_port_rules.h"
#include "libs/qel_common/src/socket_client/check_ws.h"
#include "libs/qel_common/src/socket_client/host_port.h"
#include "src/common/server_address.h"
#include "tools/diag/command.h"

namespace diag {
namespace {

using qel_common::Result;

// The text goes in as an argument and not as the format, so a percent sign in it prints unchanged.
// Returns success, which lets a command end with this call.
Result<void> print_line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  return {};
}

Result<void> check_ws(const Command& self, std::span<const std::string> args) {
  if (args.size() != 1) return usage_error(self);
  return print_line(qel_common::websocket::check_ws(args[0]));
}

Result<void> check_port(const Command& self, std::span<const std::string> args) {
  if (args.size() != 1) return usage_error(self);
  return print_line(libtessavar::common::check_port(args[0]));
}

Result<void> increase_port(const Command& self, std::span<const std::string> args) {
  const auto delta = args.size() == 2 ? qel_common::parse_signed_i32(args[1]) : std::nullopt;
  if (!delta) return usage_error(self);
  return print_line(qel_common::socket_client::increase_port(args[0], *delta));
}

Result<void> split_host_port(const Command& self, std::span<const std::string> args) {
  if (args.size() != 1) return usage_error(self);
  const auto split = qel_common::socket_client::split_host_port(args[0]);
  // A wrong argument count is a usage error, but a text that cannot be split gets an error that
  // quotes it.
  if (!split) return qel_common::Error::format("no host and port in \"{}\"", args[0]);
  // Host and port go on separate lines: host "a" and port 80 print as "a", then "80".
  return print_line(fmt::format("{}\n{}", split->host, split->port));
}

const CommandRegistration CHECK_WS({"check-ws", "TEXT", check_ws});
const CommandRegistration CHECK_PORT({"check-port", "TEXT", check_port});
const CommandRegistration INCREASE_PORT({"increase-port", "TEXT DELTA", increase_port});
const CommandRegistration SPLIT_HOST_PORT({"split-host-port", "TEXT", split_host_port});

}  // namespace
}  // namespace diag
