#include "libs/qel_common/src/tcp/target.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <optional>
#include <sstream>

#include "libs/hostos/name_resolver.h"
#include "libs/qel_common/src/host_port_rules.h"
#include "libs/qel_common/src/off_loop.h"

namespace qel_common::tcp {

std::string target_text(const Target& target) {
  if (const auto* text = std::get_if<std::string>(&target)) return *text;
  std::ostringstream out;
  out << std::get<SocketAddress>(target);
  return out.str();
}

boost::asio::awaitable<Result<std::vector<SocketAddress>>> resolve_target(const Target& target) {
  if (const auto* address = std::get_if<SocketAddress>(&target)) {
    co_return std::vector<SocketAddress>{*address};
  }
  const std::string& text = std::get<std::string>(target);
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) co_return Error("invalid socket address");
  const auto port = parse_port_decimal_u16(std::string_view(text).substr(colon + 1));
  if (!port) co_return Error("invalid port value");
  std::string host(strip_ipv6_brackets(std::string_view(text).substr(0, colon)));
  boost::system::error_code not_literal;
  const auto literal = boost::asio::ip::make_address(host, not_literal);
  if (!not_literal) co_return std::vector<SocketAddress>{SocketAddress(literal, *port)};
  // Named before the co_await: GCC 12 destroys the moved captures of a lambda made inside the
  // awaited expression twice.
  auto lookup = [host = std::move(host), port = *port] {
    return hostos::name_resolver().resolve(host, port);
  };
  auto found = co_await run_off_loop(std::move(lookup));
  if (!found) co_return Error::from_os(found.error());
  co_return std::move(*found);
}

}  // namespace qel_common::tcp
