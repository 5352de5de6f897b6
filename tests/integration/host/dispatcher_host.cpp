// The dispatcher's test host: the service's start-up (customisation, file logging as
// "service"), then the IPC server on the unprotected channel named by
// DISPATCHER_HOST_POSTFIX_VARIABLE, where every kind of message reaches the dispatcher. Its
// arguments are left to the dispatcher's close handling, which reads the first one. The
// built-in rendezvous and STUN servers are replaced by loopback ones (by default ports where
// nothing listens), since the tests it serves may start the network tests, and no test may
// look up a public name.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "libs/lumbra/src/common/hwcodec/testing/check_child.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/rendezvous.h"
#include "libs/qel_common/src/log/start_file_logger.h"
#include "src/common/custom_client.h"
#include "src/common/public_ipv6.h"
#include "src/ipc/server/start.h"
#include "tests/integration/host/dispatcher_host.h"

namespace {

std::vector<std::string> rendezvous_servers() {
  const char* listed = std::getenv(service_test::DISPATCHER_HOST_RENDEZVOUS_VARIABLE);
  if (listed == nullptr) return {"127.0.0.1:9"};
  std::vector<std::string> servers;
  std::string_view rest = listed;
  for (size_t comma; (comma = rest.find(',')) != std::string_view::npos;
       rest.remove_prefix(comma + 1)) {
    servers.emplace_back(rest.substr(0, comma));
  }
  servers.emplace_back(rest);
  return servers;
}

}  // namespace

int main(int argc, char** argv) {
  lumbra::common::hwcodec::testing::act_as_check_child_if_asked(argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  const char* postfix = std::getenv(service_test::DISPATCHER_HOST_POSTFIX_VARIABLE);
  if (postfix == nullptr) {
    std::fprintf(stderr, "%s is not set\n", service_test::DISPATCHER_HOST_POSTFIX_VARIABLE);
    return 2;
  }
  qel_common::config::FALLBACK_RENDEZVOUS_HOSTS.set(rendezvous_servers());
  libtessavar::common::STUNS_V6.set({"[::1]:9", "[::1]:9", "[::1]:9"});
  libtessavar::common::load_custom_client();
  (void)qel_common::log::start_file_logger(qel_common::config::Config::log_path(), "service");
  auto served = libtessavar::ipc::start(postfix);
  std::fprintf(stderr, "cannot serve: %s\n", served.error().message().c_str());
  return 1;
}
