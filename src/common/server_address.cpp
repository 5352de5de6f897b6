/*
 * Works on the address text alone, with no name lookup. `get_local_option` combines the stored
 * option with `is_public` for the current rendezvous server.
 */
#include "src/common/server_address.h"

#include <fmt/format.h>

#include <boost/asio/ip/address_v6.hpp>
#include <boost/system/error_code.hpp>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/local_config.h"
#include "libs/qel_common/src/config/rendezvous.h"

namespace libtessavar::common {
namespace {

// Without a scope suffix: "fe80::1%eth0" is a link-local address bound to one interface, not a
// host a rendezvous connection can name.
bool is_ipv6_address(std::string_view text) {
  if (text.find('%') != std::string_view::npos) return false;
  boost::system::error_code invalid;
  // The overload with an error code turns unparsable text into false instead of an exception.
  boost::asio::ip::make_address_v6(std::string(text), invalid);
  return !invalid;
}

}  // namespace

// `is_public` lower-cases only the address, so this must be in lower case to match.
const std::string_view PUBLIC_SERVER_DOMAIN = QEL_PUBLIC_SERVER_DOMAIN;

bool is_public(std::string_view address) {
  std::string lowered(address);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lowered.ends_with(PUBLIC_SERVER_DOMAIN)) return true;
  return lowered.find(fmt::format("{}/", PUBLIC_SERVER_DOMAIN)) != std::string::npos;
}

std::string check_port(std::string_view host) {
  const int32_t port = qel_common::config::DEFAULT_RENDEZVOUS_PORT;
  // This must come before the search for ":", or "::1" would pass for a host that already has a
  // port and come back unchanged.
  if (is_ipv6_address(host)) return fmt::format("[{}]:{}", host, port);
  if (host.find(':') != std::string_view::npos) return std::string(host);
  return fmt::format("{}:{}", host, port);
}

std::string get_local_option(std::string_view key) {
  std::string value = qel_common::config::LocalConfig::get_option(key);
  const bool punch_key = key == "enable-ipv6-punch" || key == "enable-udp-punch";
  // Any stored value wins, even one other than "Y" or "N"; the server is looked up only for an
  // empty punch key.
  if (punch_key && value.empty() &&
      !is_public(qel_common::config::Config::get_rendezvous_server())) {
    return "N";
  }
  return value;
}

}  // namespace libtessavar::common
