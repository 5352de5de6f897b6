#include "src/qels_http/sync/sync.h"

#include <mutex>

namespace libtessavar::qels_http::sync {
namespace {

struct ProStatus {
  std::mutex mu;
  bool value = false;  // guarded by mu
};

// Leaked on purpose: threads may read it while the process exits.
ProStatus& pro_status() {
  static auto* PRO_STATUS = new ProStatus;
  return *PRO_STATUS;
}

}  // namespace

bool is_pro() {
  ProStatus& status = pro_status();
  std::lock_guard lock(status.mu);
  return status.value;
}

}  // namespace libtessavar::qels_http::sync
