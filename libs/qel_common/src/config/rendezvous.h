// Which rendezvous server the network layer talks to: the built-in candidate list, the
// latency the latency test measured for each candidate, and the best of them kept in
// `Config2::rendezvous_server`. The NAT type and serial the NAT-type test keeps in Config2
// are `Config::get_nat_type` and `Config::get_serial` (config.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libs/qel_common/src/process_wide.h"

namespace qel_common::config {

inline constexpr int32_t DEFAULT_RENDEZVOUS_PORT = 21116;

// The one built-in candidate, a host with or without ":port", from the build setting
// QEL_DEFAULT_RENDEZVOUS_HOST. Only tests replace it.
extern constinit ProcessWide<std::vector<std::string>> FALLBACK_RENDEZVOUS_HOSTS;

// Server text, exactly as reported, to its latency in microseconds: 1 or more for a
// reachable server, 0 when no duration was available, -1 for a failed connection. Taken
// after STORED_CONFIG2's lock, never before it.
inline constinit ProcessWide<std::map<std::string, int64_t>> SERVER_LATENCY_TABLE;

// The largest latency in the table, 0 when it is empty (-1 when every server failed).
int64_t get_online_state();

}  // namespace qel_common::config
