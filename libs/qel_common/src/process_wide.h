// A process-wide value behind its own reader-writer lock, created at its first use and never
// destroyed (threads may still use it while the process exits). Used for the configuration
// store's globals: the application names, the settings maps and the stored records.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace qel_common {

template <typename T>
class ProcessWide {
 public:
  // `initial` builds the value at the first use; callers arriving meanwhile wait for it. It
  // runs with no lock of this object held, so it may start work that uses this object: that
  // work waits until `initial` has returned.
  constexpr ProcessWide() = default;
  constexpr explicit ProcessWide(T (*initial)()) : initial_(initial) {}
  ProcessWide(const ProcessWide&) = delete;
  ProcessWide& operator=(const ProcessWide&) = delete;

  // A copy of the value, taken under the read lock.
  T get() const {
    return read([](const T& value) { return value; });
  }

  void set(T value) {
    write([&](T& held) { held = std::move(value); });
  }

  // Runs `f(const T&)` under the read lock. An exception escaping `f` ends the process: no
  // reader or writer may ever find the value half changed.
  template <typename F>
  decltype(auto) read(F&& f) const noexcept {
    Slot& slot = this->slot();
    std::shared_lock lock(slot.mu);
    return std::forward<F>(f)(static_cast<const T&>(slot.value));
  }

  // Runs `f(T&)` under the write lock; an exception escaping `f` ends the process. Every
  // write counts as a change of the value, whether `f` changes it or not.
  template <typename F>
  decltype(auto) write(F&& f) noexcept {
    Slot& slot = this->slot();
    std::unique_lock lock(slot.mu);
    ++slot.generation;
    return std::forward<F>(f)(slot.value);
  }

  // The number of writes so far, under the read lock: equal numbers mean an equal value, so a
  // result derived from the value can be kept for as long as the number stays the same.
  uint64_t generation() const {
    Slot& slot = this->slot();
    std::shared_lock lock(slot.mu);
    return slot.generation;
  }
  // A copy of the value and its generation, taken together under the read lock.
  std::pair<T, uint64_t> get_with_generation() const {
    Slot& slot = this->slot();
    std::shared_lock lock(slot.mu);
    return {slot.value, slot.generation};
  }

 private:
  struct Slot {
    explicit Slot(T initial) : value(std::move(initial)) {}
    std::shared_mutex mu;
    T value;                  // guarded by mu
    uint64_t generation = 0;  // guarded by mu
  };

  Slot& slot() const {
    std::call_once(once_, [this] { slot_ = new Slot(initial_ ? initial_() : T{}); });
    return *slot_;
  }

  T (*initial_)() = nullptr;
  mutable std::once_flag once_;
  mutable Slot* slot_ = nullptr;  // set once under once_, leaked on purpose
};

}  // namespace qel_common
