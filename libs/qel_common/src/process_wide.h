// A process-wide value behind its own reader-writer lock, created at its first use and never
// destroyed (threads may still use it while the process exits). Used for the configuration
// store's globals: the application names, the settings maps and the stored records.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace qel_common {

namespace process_wide_detail {
class Forgettable {
 public:
  virtual void forget() = 0;

 protected:
  ~Forgettable() = default;
};
// Remembers `value` for testing::forget_process_wide_values; called once per value.
void remember(Forgettable* value);
// Generations come from one counter for all values, so that a value built anew (after a
// `forget`) never takes up a number an earlier value had.
inline std::atomic<uint64_t> last_generation{0};
inline uint64_t next_generation() {
  return last_generation.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace process_wide_detail

template <typename T>
class ProcessWide final : private process_wide_detail::Forgettable {
 public:
  // `initial` builds the value at the first use; callers arriving meanwhile wait for it. It
  // runs with neither lock of this object's value held, so it may start work that uses this
  // object: that work waits until `initial` has returned.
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
    slot.generation = process_wide_detail::next_generation();
    return std::forward<F>(f)(slot.value);
  }

  // Runs `f(T&)` under the write lock when it is free at once; false when another thread holds
  // either lock (how tests see that a step runs under it). Never call it holding this object's
  // lock on the same thread. Counts as a change of the value, as `write` does.
  template <typename F>
  bool try_write(F&& f) noexcept {
    Slot& slot = this->slot();
    std::unique_lock lock(slot.mu, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    slot.generation = process_wide_detail::next_generation();
    std::forward<F>(f)(slot.value);
    return true;
  }

  // A number that every write (and every build of the value) changes, read under the read lock:
  // an equal number means an equal value, so a result derived from the value can be kept for
  // as long as the number stays the same.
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
    T value;                                                       // guarded by mu
    uint64_t generation = process_wide_detail::next_generation();  // guarded by mu
  };

  Slot& slot() const {
    if (Slot* made = slot_.load(std::memory_order_acquire)) return *made;
    if (!remembered_.exchange(true)) {
      process_wide_detail::remember(const_cast<ProcessWide*>(this));
    }
    std::lock_guard building(build_mu_);
    Slot* made = slot_.load(std::memory_order_relaxed);
    if (made == nullptr) {
      made = new Slot(initial_ ? initial_() : T{});
      slot_.store(made, std::memory_order_release);
    }
    return *made;
  }

  // The next use builds the value anew. The old one is leaked: a thread may still hold it.
  void forget() override {
    std::lock_guard building(build_mu_);
    slot_.store(nullptr, std::memory_order_release);
  }

  T (*initial_)() = nullptr;
  mutable std::mutex build_mu_;               // held while the value is built
  mutable std::atomic<Slot*> slot_{nullptr};  // leaked on purpose
  mutable std::atomic<bool> remembered_{false};
};

namespace testing {
// Puts every process-wide value back to its state before first use, so that a test leaves the
// process as it found it. Values in use by threads still running stay valid, but detached.
void forget_process_wide_values();
}  // namespace testing

}  // namespace qel_common
