#include "libs/qel_common/src/socket_client/check_ws.h"

#include <fmt/format.h>

#include <cstdint>
#include <string_view>

#include "libs/qel_common/src/address_patterns.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/rendezvous.h"
#include "libs/qel_common/src/socket_client/host_port.h"

namespace qel_common::websocket {

std::string check_ws(const std::string& endpoint) {
  using config::Config;
  if (Config::get_option("allow-websocket") != "Y") return endpoint;
  if (endpoint.empty()) return endpoint;
  if (endpoint.starts_with("ws://") || endpoint.starts_with("wss://")) return endpoint;
  const auto split = socket_client::split_host_port(endpoint);
  if (!split) return endpoint;

  const auto rendezvous = socket_client::split_host_port(Config::get_rendezvous_server());
  const int64_t rendezvous_port = rendezvous ? rendezvous->port : config::DEFAULT_RENDEZVOUS_PORT;
  // In 64 bits: the ports come from configuration text and may be near the 32-bit limit.
  const int64_t port = split->port;
  const bool id_port = port == rendezvous_port || port == rendezvous_port - 1;
  const int64_t ws_port = port == rendezvous_port - 1 ? port + 3 : port + 2;

  if (is_ipv4_str(endpoint) || is_ipv6_str(endpoint)) {
    return fmt::format("ws://{}:{}", split->host, ws_port);
  }
  const std::string api_server = Config::get_option("api-server");
  const std::string_view scheme = api_server.starts_with("https") ? "wss" : "ws";
  return fmt::format("{}://{}{}", scheme, split->host, id_port ? "/ws/id" : "/ws/relay");
}

}  // namespace qel_common::websocket
