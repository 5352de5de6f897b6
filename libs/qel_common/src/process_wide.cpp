#include "libs/qel_common/src/process_wide.h"

#include <vector>

namespace qel_common {
namespace {

struct Remembered {
  std::mutex mu;
  std::vector<process_wide_detail::Forgettable*> values;  // guarded by mu
};

Remembered& remembered() {
  static Remembered* all = new Remembered();  // leaked: values may be used during exit
  return *all;
}

}  // namespace

void process_wide_detail::remember(Forgettable* value) {
  Remembered& all = remembered();
  std::lock_guard lock(all.mu);
  all.values.push_back(value);
}

void testing::forget_process_wide_values() {
  Remembered& all = remembered();
  std::vector<process_wide_detail::Forgettable*> values;
  {
    // Copied, so that a value being built meanwhile, whose build may use another value for the
    // first time, never waits for this lock while this call waits for the build.
    std::lock_guard lock(all.mu);
    values = all.values;
  }
  for (process_wide_detail::Forgettable* value : values) value->forget();
}

}  // namespace qel_common
