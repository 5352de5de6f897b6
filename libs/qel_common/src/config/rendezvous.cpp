/*
 * Keeps the latency reported for each server and, from it, the server stored in Config2, and
 * builds the address to contact from the built-in list. update_latency writes the shared table,
 * asks best_server for the winner, then changes the stored record if the winner is new.
 * reset_online empties the table but leaves the stored server alone. Setters for the NAT type and
 * serial go through store_field, so an equal value causes no store.
 */
#include "libs/qel_common/src/config/rendezvous.h"

#include <fmt/ranges.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/log/log.h"

namespace qel_common::config {
namespace {

constexpr std::string_view LOG_TARGET = "qel_common::config";

using LatencyTable = std::map<std::string, int64_t>;

// The reachable server (latency of 1 or more) with the smallest latency; the first one met
// among equals.
std::optional<std::string> best_server(const LatencyTable& table) {
  std::optional<std::string> best;
  int64_t limit = std::numeric_limits<int64_t>::max();
  for (const auto& [server, latency] : table) {
    // The strict comparison lets the first server in name order win a tie: with a and b both at
    // 3000, a is kept.
    if (latency >= 1 && latency < limit) {
      best = server;
      limit = latency;
    }
  }
  return best;
}

// Sets one field of the stored Config2 and stores the record, only when the value differs.
template <typename Field>
void store_field(Field Config2::*field, Field value) {
  STORED_CONFIG2.write([&](Config2& held) {
    // Compared under the write lock, so no other writer can change the field between the check and
    // the store.
    if (held.*field == value) return;
    held.*field = value;
    held.store();
  });
}

}  // namespace

std::vector<std::string> Config::get_rendezvous_servers() {
  return FALLBACK_RENDEZVOUS_HOSTS.get();
}

std::string Config::get_rendezvous_server() {
  std::vector<std::string> servers = get_rendezvous_servers();
  std::string server = servers.empty() ? std::string() : servers.front();
  // Any colon counts as a port already given; an IPv6 address is passed on unchanged too.
  if (server.find(':') == std::string::npos) server += fmt::format(":{}", DEFAULT_RENDEZVOUS_PORT);
  return server;
}

void Config::update_latency(const std::string& server, int64_t latency) {
  SERVER_LATENCY_TABLE.write([&](LatencyTable& table) { table[server] = latency; });
  // The table's lock is released again before STORED_CONFIG2's is taken below, which keeps the
  // lock order.
  std::optional<std::string> best = SERVER_LATENCY_TABLE.read(&best_server);
  // With no reachable server, the last stored choice stays.
  if (!best) return;
  STORED_CONFIG2.write([&](Config2& held) {
    if (held.rendezvous_server == *best) return;
    QEL_DEBUG(LOG_TARGET, "Update rendezvous_server in config to {}", *best);
    if (log::enabled(LOG_TARGET, log::Level::Debug)) {
      SERVER_LATENCY_TABLE.read(
          [](const LatencyTable& table) { QEL_DEBUG(LOG_TARGET, "{}", table); });
    }
    // Moves the text out of best, so this has to follow the comparison and the log lines that read
    // it.
    held.rendezvous_server = std::move(*best);
    held.store();
  });
}

void Config::reset_online() {
  SERVER_LATENCY_TABLE.write([](LatencyTable& table) { table.clear(); });
}

int64_t get_online_state() {
  return SERVER_LATENCY_TABLE.read([](const LatencyTable& table) -> int64_t {
    if (table.empty()) return 0;
    return std::max_element(table.begin(), table.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->second;
  });
}

void Config::set_nat_type(int32_t nat_type) { store_field(&Config2::nat_type, nat_type); }

int32_t Config::get_nat_type() {
  return STORED_CONFIG2.read([](const Config2& held) { return held.nat_type; });
}

void Config::set_serial(int32_t serial) { store_field(&Config2::serial, serial); }

int32_t Config::get_serial() {
  int32_t serial = STORED_CONFIG2.read([](const Config2& held) { return held.serial; });
  // The floor applies to the reading alone: a stored -5 stays -5 and reads as 3.
  return std::max(serial, 3);
}

}  // namespace qel_common::config
