// The devices the user marked as trusted, each remembered for 90 days. The list is kept as
// sealed JSON text in `Config2::trusted_devices` (in memory too) and decoded once into
// TRUSTED_DEVICE_CACHE; the operations on it are `Config` members (config.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"
#include "libs/qel_common/src/process_wide.h"

namespace qel_common::config {

struct TrustedDevice {
  std::vector<uint8_t> hwid;  // the device's hardware identity, the key for removal
  int64_t time = 0;           // when it was trusted, ms since the Unix epoch
  std::string id;
  std::string name;
  std::string platform;

  friend bool operator==(const TrustedDevice&, const TrustedDevice&) = default;
};

// A device trusted longer ago than this (90 days) has expired; one exactly this old is kept.
inline constexpr int64_t TRUSTED_DEVICE_LIFETIME_MS = 7'776'000'000;
// The most bytes the list's JSON text may have; bounds the work of every set and the file.
inline constexpr size_t MAX_TRUSTED_DEVICES_JSON_BYTES = 1'048'576;

struct TrustedDeviceCache {
  std::vector<TrustedDevice> devices;
  bool loaded = false;
};

// Taken after STORED_CONFIG2's lock, never before it.
inline constinit ProcessWide<TrustedDeviceCache> TRUSTED_DEVICE_CACHE;

// Written as {"hwid":[1,2],"time":123,"id":"…","name":"…","platform":"…"}. Read with the
// members in any order (others skipped, none missing or repeated), "hwid" also as a string,
// or as an array of the five values in that order.
[[nodiscard]] Result<void> read_value(json::Reader& r, TrustedDevice& out);
void write_value(json::Writer& w, const TrustedDevice& device);

std::string trusted_devices_to_json(const std::vector<TrustedDevice>& devices);
[[nodiscard]] Result<std::vector<TrustedDevice>> trusted_devices_from_json(std::string_view text);

// Marks the cache as not loaded, so the next read decodes the record's list again. Called by
// a whole-record replacement of Config2 that brings another list, under STORED_CONFIG2's write
// lock: a device revoked elsewhere must not stay trusted here, nor be written back.
void invalidate_trusted_device_cache();

namespace testing {
// Runs `hook` inside every read-change-write of the list (removal, pruning), between the read
// and the write, with STORED_CONFIG2's write lock held; an empty one runs nothing.
void set_trusted_device_change_hook(std::function<void()> hook);
}  // namespace testing

}  // namespace qel_common::config
