// The process-wide instance of one host-OS interface. The real implementation comes from the
// interface's `create()` on first use; tests replace it in-process through
// `hostos::testing::Override` (never through the environment or a file).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace hostos {

template <typename Interface>
class ServiceSlot {
 public:
  // The current implementation; it stays valid for the life of the process (replaced
  // implementations are kept alive by their overrides until those end).
  static Interface& get() {
    Interface* current = slot().load(std::memory_order_acquire);
    if (current) return *current;
    static Interface* real = Interface::create().release();  // leaked: used until exit
    Interface* expected = nullptr;
    slot().compare_exchange_strong(expected, real, std::memory_order_acq_rel);
    return *slot().load(std::memory_order_acquire);
  }

  // Installs `replacement` and returns what was there before (null for the real one).
  static Interface* exchange(Interface* replacement) {
    return slot().exchange(replacement, std::memory_order_acq_rel);
  }

 private:
  static std::atomic<Interface*>& slot() {
    static std::atomic<Interface*> current{nullptr};
    return current;
  }
};

}  // namespace hostos
