// The machine's identity: its stable id (the key of sealed secrets), host name and network
// MAC addresses (the seed of a new device id).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/hostos/result.h"
#include "libs/hostos/service_slot.h"

namespace hostos {

using MacAddress = std::array<uint8_t, 6>;

class Machine {
 public:
  virtual ~Machine() = default;
  static std::unique_ptr<Machine> create();

  // The machine id text with surrounding white space removed: /etc/machine-id, else
  // /var/lib/dbus/machine-id. An error when neither can be read or both are empty.
  virtual Result<std::string> machine_uid() = 0;
  // The host name as the system reports it (not checked for UTF-8).
  virtual Result<std::string> host_name() = 0;
  // Hardware addresses of the network interfaces that have one (not all zero), in the
  // order the system lists the interfaces.
  virtual std::vector<MacAddress> mac_addresses() = 0;
};

inline Machine& machine() { return ServiceSlot<Machine>::get(); }

}  // namespace hostos
