#include "libs/qel_common/src/machine_uid.h"

#include <chrono>
#include <optional>
#include <string>

#include "libs/hostos/machine.h"
#include "libs/hostos/sleeper.h"
#include "libs/hostos/user.h"
#include "libs/qel_common/src/config/key_pair.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/process_wide.h"
#include "libs/qel_common/src/utf8.h"

namespace qel_common {
namespace {

constexpr std::string_view LOG_TARGET = "qel_common";
constexpr unsigned FAILURE_LOG_LIMIT = 30;

// Set at most once: the first uid read stays for the life of the process.
constinit ProcessWide<std::optional<std::string>> MACHINE_UID_CACHE;
// Raised once for every failed look-up that is logged, up to FAILURE_LOG_LIMIT.
constinit ProcessWide<unsigned> MACHINE_UID_FAILURE_LOG_BUDGET;

void cache_uid(std::string uid) {
  MACHINE_UID_CACHE.write([&](std::optional<std::string>& cached) {
    if (!cached) cached = std::move(uid);
  });
}

std::string effective_user_name_or_unknown() {
  std::string name = hostos::user().effective_user_name();
  while (!name.empty() && name.back() == '\0') name.pop_back();
  if (name.empty() || !utf8::is_valid(name)) return "unknown";
  return name;
}

// The platform may not have its identity ready early after boot, so the first look-up of a
// process tries several times before sealing falls back to the device key.
void retry_step() {
  int attempts = effective_user_name_or_unknown() == "root" ? 16 : 8;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto uid = hostos::machine().machine_uid();
    if (uid) {
      cache_uid(std::move(*uid));
      return;
    }
    QEL_ERROR(LOG_TARGET, "Failed to get machine uid in macOS retry #{}: {}", attempt,
              uid.error().message());
    hostos::sleeper().sleep_for(std::chrono::milliseconds(50));
  }
}

// Built by the first look-up of the process, which every other one waits for.
constinit ProcessWide<bool> RETRIED{[] {
  retry_step();
  return true;
}};

bool take_failure_log_budget() {
  return MACHINE_UID_FAILURE_LOG_BUDGET.write([](unsigned& used) {
    if (used >= FAILURE_LOG_LIMIT) return false;
    ++used;
    return true;
  });
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::vector<uint8_t> get_uuid() {
  RETRIED.get();
  if (auto cached = MACHINE_UID_CACHE.get()) return bytes_of(*cached);
  auto uid = hostos::machine().machine_uid();
  if (uid) {
    cache_uid(*uid);
    return bytes_of(*uid);
  }
  if (take_failure_log_budget()) {
    QEL_ERROR(LOG_TARGET, "Failed to get machine uid: {}", uid.error().message());
  }
  return config::Config::get_key_pair().second;
}

}  // namespace qel_common
