#include "libs/qel_common/src/config/trusted_devices.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "libs/hostos/clock.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/json/values.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/password_security.h"

namespace qel_common::config {
namespace {

constexpr std::string_view LOG_TARGET = "qel_common::config";

// "hwid" as an array of bytes, or as a string whose bytes it is.
struct Hwid {
  std::vector<uint8_t> bytes;
};

[[nodiscard]] Result<void> read_value(json::Reader& r, Hwid& out) {
  return json::read_byte_buffer(r, out.bytes);
}

// Milliseconds since the Unix epoch, 0 before it.
int64_t now_ms() {
  auto since_epoch = hostos::clock().now().time_since_epoch();
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return std::max<int64_t>(ms, 0);
}

// Drops the expired devices, keeping the others in order; true when one was dropped.
bool remove_expired(std::vector<TrustedDevice>& devices) {
  // `time + lifetime < now` without the sum, which could overflow for a time from outside.
  int64_t oldest_kept = now_ms() - TRUSTED_DEVICE_LIFETIME_MS;
  return std::erase_if(devices, [&](const TrustedDevice& d) { return d.time < oldest_kept; }) > 0;
}

// Run between the read and the write of a change, under STORED_CONFIG2's write lock.
constinit ProcessWide<std::function<void()>> CHANGE_HOOK;

// The list in the stored text; nothing when the text does not unseal. A text that unseals but
// cannot be read is an empty list.
std::optional<std::vector<TrustedDevice>> decode_stored_list(const std::string& stored) {
  auto opened = password_security::decrypt_str_or_original(stored);
  if (!opened.unsealed) return std::nullopt;
  auto parsed = trusted_devices_from_json(opened.text);
  return parsed ? std::move(*parsed) : std::vector<TrustedDevice>();
}

// Under STORED_CONFIG2's write lock: seals `devices`, less the expired ones, into the record,
// stores it and fills the cache; a list too large changes nothing.
void store_trusted_devices(Config2& held, std::vector<TrustedDevice> devices) {
  remove_expired(devices);
  std::string text = trusted_devices_to_json(devices);
  if (text.size() > MAX_TRUSTED_DEVICES_JSON_BYTES) {
    QEL_ERROR(LOG_TARGET, "Trusted devices too large: {}", text.size());
    return;
  }
  held.trusted_devices =
      password_security::encrypt_str_or_original(text, MAX_TRUSTED_DEVICES_JSON_BYTES);
  held.store();
  TRUSTED_DEVICE_CACHE.write([&](TrustedDeviceCache& cache) {
    cache = {std::move(devices), true};
  });
}

// Reads the list, lets `change` edit it and writes it back as one step under STORED_CONFIG2's
// write lock, so a change made meanwhile by another thread (a new permanent password clearing
// the list) is never undone by writing back a list read before it. Gives the list as held after.
template <typename Change>
std::vector<TrustedDevice> change_trusted_devices(Change change) {
  return STORED_CONFIG2.write([&](Config2& held) {
    auto cached = TRUSTED_DEVICE_CACHE.read([](const TrustedDeviceCache& cache) {
      return cache.loaded ? std::optional(cache.devices) : std::nullopt;
    });
    std::vector<TrustedDevice> devices =
        cached ? std::move(*cached)
               : decode_stored_list(held.trusted_devices).value_or(std::vector<TrustedDevice>());
    if (auto hook = CHANGE_HOOK.get()) hook();
    change(devices);
    store_trusted_devices(held, std::move(devices));
    return TRUSTED_DEVICE_CACHE.read([](const TrustedDeviceCache& cache) { return cache.devices; });
  });
}

}  // namespace

Result<void> read_value(json::Reader& r, TrustedDevice& out) {
  auto type = r.peek();
  if (!type) return type.error();
  Hwid hwid;
  Result<void> read =
      *type == json::Type::Array
          ? json::read_elements(r, hwid, out.time, out.id, out.name, out.platform)
          : json::read_fields(r, json::field("hwid", hwid), json::field("time", out.time),
                              json::field("id", out.id), json::field("name", out.name),
                              json::field("platform", out.platform));
  if (!read) return read;
  out.hwid = std::move(hwid.bytes);
  return {};
}

void write_value(json::Writer& w, const TrustedDevice& device) {
  json::write_fields(w, json::field("hwid", device.hwid), json::field("time", device.time),
                     json::field("id", device.id), json::field("name", device.name),
                     json::field("platform", device.platform));
}

std::string trusted_devices_to_json(const std::vector<TrustedDevice>& devices) {
  std::string text;
  json::Writer writer(text);
  json::write_value(writer, devices);
  writer.finish();
  return text;
}

Result<std::vector<TrustedDevice>> trusted_devices_from_json(std::string_view text) {
  return json::read_document(text, [](json::Reader& r) -> Result<std::vector<TrustedDevice>> {
    std::vector<TrustedDevice> devices;
    if (auto read = json::read_value(r, devices); !read) return read.error();
    return devices;
  });
}

void invalidate_trusted_device_cache() {
  TRUSTED_DEVICE_CACHE.write([](TrustedDeviceCache& cache) { cache = TrustedDeviceCache(); });
}

std::vector<TrustedDevice> Config::get_trusted_devices() {
  auto cached = TRUSTED_DEVICE_CACHE.read(
      [](const TrustedDeviceCache& cache) -> std::optional<std::vector<TrustedDevice>> {
        if (!cache.loaded) return std::nullopt;
        return cache.devices;
      });
  if (cached) return std::move(*cached);

  std::string stored =
      STORED_CONFIG2.read([](const Config2& held) { return held.trusted_devices; });
  std::optional<std::vector<TrustedDevice>> devices = decode_stored_list(stored);
  // Nothing stored yet, or sealed on another machine: nothing is cached, the next call tries
  // again.
  if (!devices) return {};
  if (remove_expired(*devices)) {
    // Pruned and written back in one step with a fresh read: a list cleared since the read
    // above must stay cleared.
    return change_trusted_devices([](std::vector<TrustedDevice>&) {});
  }
  STORED_CONFIG2.read([&](const Config2& held) {
    // A list replaced meanwhile is left for the next call to decode.
    if (held.trusted_devices != stored) return;
    TRUSTED_DEVICE_CACHE.write([&](TrustedDeviceCache& cache) { cache = {*devices, true}; });
  });
  return std::move(*devices);
}

void Config::set_trusted_devices(std::vector<TrustedDevice> devices) {
  STORED_CONFIG2.write([&](Config2& held) { store_trusted_devices(held, std::move(devices)); });
}

std::string Config::get_trusted_devices_json() {
  return trusted_devices_to_json(get_trusted_devices());
}

void Config::remove_trusted_devices(const std::vector<std::vector<uint8_t>>& hwids) {
  // Stored even when nothing matched, which also drops what expired since the load.
  change_trusted_devices([&](std::vector<TrustedDevice>& devices) {
    std::erase_if(devices, [&](const TrustedDevice& device) {
      return std::find(hwids.begin(), hwids.end(), device.hwid) != hwids.end();
    });
  });
}

namespace testing {
void set_trusted_device_change_hook(std::function<void()> hook) {
  CHANGE_HOOK.set(std::move(hook));
}
}  // namespace testing

}  // namespace qel_common::config
