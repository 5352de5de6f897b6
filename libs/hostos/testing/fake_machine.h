// A machine identity that tests set field by field: the machine uid (or its failure), the host
// name (or its failure) and the MAC address list. Counts machine-uid look-ups so tests can
// check retry loops. Safe to use from several threads.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "libs/hostos/machine.h"

namespace hostos::testing {

class FakeMachine : public Machine {
 public:
  Result<std::string> machine_uid() override {
    uid_lookups_.fetch_add(1);
    std::lock_guard lock(mu_);
    return uid_;
  }
  Result<std::string> host_name() override {
    std::lock_guard lock(mu_);
    return host_name_;
  }
  std::vector<MacAddress> mac_addresses() override {
    std::lock_guard lock(mu_);
    return macs_;
  }

  void set_uid(Result<std::string> uid) {
    std::lock_guard lock(mu_);
    uid_ = std::move(uid);
  }
  void fail_uid() { set_uid(std::make_error_code(std::errc::no_such_file_or_directory)); }
  void set_host_name(Result<std::string> name) {
    std::lock_guard lock(mu_);
    host_name_ = std::move(name);
  }
  void set_macs(std::vector<MacAddress> macs) {
    std::lock_guard lock(mu_);
    macs_ = std::move(macs);
  }
  int uid_lookups() const { return uid_lookups_.load(); }

 private:
  std::mutex mu_;
  Result<std::string> uid_ = std::string("0123456789abcdef0123456789abcdef");  // guarded by mu_
  Result<std::string> host_name_ = std::string("test-host");                   // guarded by mu_
  std::vector<MacAddress> macs_ = {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};      // guarded by mu_
  std::atomic<int> uid_lookups_{0};
};

}  // namespace hostos::testing
