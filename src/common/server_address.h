// Rules on the text of a rendezvous server's address: whether it belongs to the public service,
// and the default port added to a host given without one. The network tests and the option
// reads of the dispatcher use them.
#pragma once

#include <string>
#include <string_view>

namespace libtessavar::common {

// The domain of the public rendezvous service, from the build setting QEL_PUBLIC_SERVER_DOMAIN.
extern const std::string_view PUBLIC_SERVER_DOMAIN;

// True when the address, with its ASCII letters lower-cased, holds PUBLIC_SERVER_DOMAIN
// followed by "/" or ends with it; a domain followed by a port does not count.
bool is_public(std::string_view address);

// The host with ":21116" added when it names no port: a valid IPv6 address is bracketed first
// ("::1" gives "[::1]:21116"); a text holding ":" ("host:9000", "[::1]:9000") is unchanged.
std::string check_port(std::string_view host);

// The local option `key`; "enable-ipv6-punch" and "enable-udp-punch" read "N" when nothing is
// stored and the rendezvous server is not the public service.
std::string get_local_option(std::string_view key);

}  // namespace libtessavar::common
