// What the dispatcher's test host and the tests that start it share: how the channel it
// serves and the rendezvous server its network tests reach are named. They are not arguments,
// since the first argument is the close handling's.
#pragma once

namespace service_test {

// The postfix of the unprotected channel the host serves; the empty text is the user's main
// channel.
inline constexpr char DISPATCHER_HOST_POSTFIX_VARIABLE[] = "QEL_DISPATCHER_HOST_POSTFIX";
// The rendezvous server (host:port, a scripted loopback one) in place of the built-in one;
// unset, a loopback port where nothing listens.
inline constexpr char DISPATCHER_HOST_RENDEZVOUS_VARIABLE[] = "QEL_DISPATCHER_HOST_RENDEZVOUS";

}  // namespace service_test
