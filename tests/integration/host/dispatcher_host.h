// What the dispatcher's test host and the tests that start it share: how the channel it
// serves is named. It is not an argument, since the first argument is the close handling's.
#pragma once

namespace service_test {

// The postfix of the unprotected channel the host serves; the empty text is the user's main
// channel.
inline constexpr char DISPATCHER_HOST_POSTFIX_VARIABLE[] = "QEL_DISPATCHER_HOST_POSTFIX";

}  // namespace service_test
