// Entry of the diagnostic tool: `diag [--option KEY=VALUE]... [--app-name NAME]
// [--rendezvous-host HOST:PORT] [--stun HOST:PORT]... [--proxy URL] [--proxy-username NAME]
// [--proxy-password PASSWORD] COMMAND ARGS...`. The shared options set what the network code
// reads (options and the proxy setting as forced options, the application name, the built-in
// rendezvous and STUN servers) before the command runs.
#include <array>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/config/rendezvous.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "src/common/public_ipv6.h"
#include "tools/diag/command.h"

namespace diag {
namespace {

std::map<std::string_view, Command>& commands() {
  static std::map<std::string_view, Command> table;
  return table;
}

void print_usage() {
  std::fputs(
      "usage: diag [--option KEY=VALUE]... [--app-name NAME] [--rendezvous-host HOST:PORT] "
      "[--stun HOST:PORT]... [--proxy URL] [--proxy-username NAME] [--proxy-password PASSWORD] "
      "COMMAND ARGS...\n",
      stderr);
  for (const auto& [name, command] : commands()) {
    std::fprintf(stderr, "  %.*s %.*s\n", static_cast<int>(name.size()), name.data(),
                 static_cast<int>(command.usage.size()), command.usage.data());
  }
}

void force_option(const std::string& key, const std::string& value) {
  qel_common::config::FORCED_OPTIONS.write([&](auto& options) { options[key] = value; });
}

// The proxy setting's parts, as the forced options that make up a proxy setting.
const std::map<std::string_view, std::string> PROXY_OPTIONS = {
    {"--proxy", "proxy-url"},
    {"--proxy-username", "proxy-username"},
    {"--proxy-password", "proxy-password"},
};

}  // namespace

CommandRegistration::CommandRegistration(Command command) { commands()[command.name] = command; }

qel_common::Error usage_error(const Command& command) {
  return qel_common::Error::format("usage: diag {} {}", command.name, command.usage);
}

}  // namespace diag

int main(int argc, char** argv) {
  // A peer that closes its end must give a write error, not end the tool.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t at = 0;
  std::vector<std::string> stun_servers;
  for (; at < args.size(); ++at) {
    if (args[at] == "--option" && at + 1 < args.size()) {
      const std::string& setting = args[++at];
      const size_t equals = setting.find('=');
      if (equals == std::string::npos) break;
      diag::force_option(setting.substr(0, equals), setting.substr(equals + 1));
    } else if (args[at] == "--app-name" && at + 1 < args.size()) {
      qel_common::config::APP_NAME.set(args[++at]);
    } else if (args[at] == "--rendezvous-host" && at + 1 < args.size()) {
      qel_common::config::FALLBACK_RENDEZVOUS_HOSTS.set({args[++at]});
    } else if (args[at] == "--stun" && at + 1 < args.size() && stun_servers.size() < 3) {
      stun_servers.push_back(args[++at]);
    } else if (const auto proxy = diag::PROXY_OPTIONS.find(args[at]);
               proxy != diag::PROXY_OPTIONS.end() && at + 1 < args.size()) {
      diag::force_option(proxy->second, args[++at]);
    } else {
      break;
    }
  }
  if (!stun_servers.empty()) {
    // Fewer than three servers take the places of the three in turn.
    std::array<std::string, 3> servers;
    for (size_t i = 0; i < servers.size(); ++i) servers[i] = stun_servers[i % stun_servers.size()];
    libtessavar::common::STUNS_V6.set(servers);
  }
  const auto found = at < args.size() ? diag::commands().find(args[at]) : diag::commands().end();
  if (found == diag::commands().end()) {
    diag::print_usage();
    return 1;
  }
  const std::span<const std::string> command_args(args.data() + at + 1, args.size() - at - 1);
  if (auto done = found->second.run(found->second, command_args); !done) {
    std::fprintf(stderr, "%s\n", done.error().message().c_str());
    return 1;
  }
  return 0;
}
