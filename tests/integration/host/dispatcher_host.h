// What the dispatcher's test host and the tests that start it share: how the channel it
// serves and the rendezvous servers its network tests reach are named. They are not arguments,
// since the first argument is the close handling's.
#pragma once

namespace service_test {

// The postfix of the unprotected channel the host serves; the empty text is the user's main
// channel.
inline constexpr char DISPATCHER_HOST_POSTFIX_VARIABLE[] = "QEL_DISPATCHER_HOST_POSTFIX";
// The rendezvous servers (host:port texts joined by ",", scripted loopback ones) in place of
// the built-in one: the NAT-type test probes the first, the latency test measures them all.
// Unset, one loopback port where nothing listens.
inline constexpr char DISPATCHER_HOST_RENDEZVOUS_VARIABLE[] = "QEL_DISPATCHER_HOST_RENDEZVOUS";

}  // namespace service_test
