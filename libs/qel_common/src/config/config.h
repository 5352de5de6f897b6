// The two stored configuration records, `Config` (device identity, permanent-password storage,
// key pair) and `Config2` (rendezvous server, NAT type, serial, unlock PIN, trusted devices,
// proxy, the stored option layer), with the proxy setting `Socks5Server`. Also the locations
// of the configuration files, the log folder and the local-channel sockets, and the loading of
// a record from its file. Records are plain values: copies are deep, equality is exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/qel_common/src/config/option_map.h"
#include "libs/qel_common/src/error.h"

namespace qel_common::config {

// The secret key (64 bytes) first, the public key (32 bytes) second; both empty until made.
using KeyPair = std::pair<std::vector<uint8_t>, std::vector<uint8_t>>;

struct TrustedDevice;  // trusted_devices.h

struct Socks5Server {
  std::string proxy;
  std::string username;
  std::string password;  // plain in memory, sealed in the file

  friend bool operator==(const Socks5Server&, const Socks5Server&) = default;
};

struct Config {
  std::string id;      // plain in memory, never written by this system
  std::string enc_id;  // the sealed copy of `id`
  std::string password;
  std::string salt;
  KeyPair key_pair;
  bool key_confirmed = false;
  std::map<std::string, bool> keys_confirmed;

  friend bool operator==(const Config&, const Config&) = default;

  // The record file's TOML text. Fails only when a text is not valid UTF-8, which no TOML
  // reader would accept back.
  [[nodiscard]] Result<std::string> to_toml() const;
  // Field by field: a value of the wrong type gives that field's default. Fails on text that
  // is not TOML or a field given twice.
  [[nodiscard]] static Result<Config> from_toml(std::string_view text);

  // Locations. Each is computed anew from APP_NAME and ORGANIZATION_ID on every call; without a
  // home folder the configuration paths are empty.
  // The configuration folder joined with `name`.
  static std::filesystem::path path(std::string_view name);
  // `path` with ".toml" added after its whole last name ("a.b" gives "a.b.toml").
  static std::filesystem::path with_extension(const std::filesystem::path& path);
  // The file of the record with this suffix: "" for Config, "2" for Config2, "_local".
  static std::filesystem::path file_(std::string_view suffix);
  static std::filesystem::path log_path();
  static std::string ipc_path(std::string_view postfix);

  // Reads the record of type `Record` (Config, Config2, LocalConfig) from `file_(suffix)`. A
  // missing file gives the defaults silently; any other failure is logged and gives the
  // defaults too. Takes no lock.
  template <typename Record>
  static Record load_(std::string_view suffix);

  // Writes a copy to the file with the secrets in their file forms: a plain password sealed
  // (an invalid storage cleared with its salt), `enc_id` resealed unless it seals `id`, and
  // `id` left out. The record itself never changes; a failure is logged.
  void store() const;
  // Unseals a "00" password storage in place; fails on a storage that cannot serve.
  [[nodiscard]] static Result<void> validate_or_decrypt_permanent_password_storage(Config& record);

  // The process-wide record (config_state.h): a copy, and a replacement that is stored when
  // it differs (true) and drops a cached key pair it does not carry.
  static Config get();
  static bool set(Config record);

  // The device id (device_id.cpp): a new one from the host name or the MAC address, the
  // MAC-derived one, the held one (made and stored first when there is none), a replacement.
  static std::optional<std::string> gen_id();
  static std::optional<std::string> get_auto_id();
  static std::string get_id();
  static void set_id(std::string id);

  // The key pair (key_pair.h): cached, else from the file, else generated and stored by a
  // thread of its own. Never takes STORED_CONFIG's lock, so it is safe inside a setter.
  static KeyPair get_key_pair();
  static bool get_key_confirmed();
  // Setting false also empties `keys_confirmed`.
  static void set_key_confirmed(bool confirmed);

  // The main options (options.cpp): forced, then stored in Config2, then the default; an
  // absent key reads as "". `set_option` removes the stored key for an empty value, a value
  // equal to the default or a forced key; `set_options` keeps empty values. Both store
  // Config2 only when its options changed.
  static std::string get_option(std::string_view key);
  // Whether "allow-insecure-tls-fallback" is exactly "Y": then a TLS connect may retry a
  // server without checking its certificate, and remember that it did.
  static bool is_insecure_tls_fallback_allowed();
  static void set_option(std::string key, std::string value);
  static std::map<std::string, std::string> get_options();
  static void set_options(std::map<std::string, std::string> options);

  // The proxy setting (proxy.cpp): the forced one when FORCED_OPTIONS has "proxy-url", else
  // the stored `Config2::socks`, else the one of FALLBACK_OPTIONS. A setting is present
  // exactly when its map has "proxy-url"; a missing user name or password reads as "".
  static std::optional<Socks5Server> get_socks_from_custom_client_advanced_settings(
      const std::map<std::string, std::string>& settings);
  static std::optional<Socks5Server> get_socks();
  // Ignored while a proxy is forced; stores nothing when the value is the stored one, or,
  // with nothing stored, exactly the fallback's three texts.
  static void set_socks(std::optional<Socks5Server> socks);

  // Rendezvous servers (rendezvous.cpp). The candidates are always the one built-in host;
  // the server to use is the first candidate with ":" and DEFAULT_RENDEZVOUS_PORT added when
  // it holds no colon at all. `update_latency` records a measurement and stores the reachable
  // server with the smallest latency as `Config2::rendezvous_server`.
  static std::vector<std::string> get_rendezvous_servers();
  static std::string get_rendezvous_server();
  static void update_latency(const std::string& server, int64_t latency);
  static void reset_online();
  // The NAT type and serial of Config2 (rendezvous.cpp); setters store only a change. The
  // serial reads as at least 3.
  static void set_nat_type(int32_t nat_type);
  static int32_t get_nat_type();
  static void set_serial(int32_t serial);
  static int32_t get_serial();

  // The permanent password (permanent_password_setting.cpp). `set_permanent_password` stores
  // the salted hash sealed ("01" form) and clears the trusted devices; "" clears the
  // password. It refuses (false) while "disable-change-permanent-password" is on, and keeps
  // using the deployment's preset password (true, nothing stored) when that is the one given
  // and nothing is stored locally.
  static std::string get_auto_password_with_chars(size_t length, std::string_view chars);
  static bool set_permanent_password(std::string_view password);
  // (storage, salt) of the record, and ("password", "salt") of PRESET_VALUES.
  static std::pair<std::string, std::string> get_local_permanent_password_storage_and_salt();
  static std::pair<std::string, std::string> get_preset_password_storage_and_salt();
  static bool has_usable_preset_password();
  static bool is_using_preset_password();
  static bool has_permanent_password();
  // The salt, made and stored first when there is none.
  static std::string get_salt();
  // Refused (logged) while a non-empty salt is in use by a hashed or sealed storage.
  static void set_salt(std::string salt);
  static bool is_disable_change_permanent_password();
  static bool is_disable_unlock_pin();

  // The unlock PIN of Config2 (unlock_pin.cpp), hidden and fixed while "disable-unlock-pin"
  // is on.
  static std::string get_unlock_pin();
  static void set_unlock_pin(std::string pin);

  // The trusted devices (trusted_devices.cpp). Expired devices are dropped when the list is
  // loaded and at every set; every set stores, even an unchanged list. A list whose JSON text
  // exceeds 1 MiB is refused (logged).
  static std::vector<TrustedDevice> get_trusted_devices();
  static void set_trusted_devices(std::vector<TrustedDevice> devices);
  static std::string get_trusted_devices_json();
  static void remove_trusted_devices(const std::vector<std::vector<uint8_t>>& hwids);
};

struct Config2 {
  std::string rendezvous_server;
  int32_t nat_type = 0;
  int32_t serial = 0;
  std::string unlock_pin;       // plain in memory, sealed in the file
  std::string trusted_devices;  // sealed JSON, in memory too
  std::optional<Socks5Server> socks;
  OptionMap options;

  friend bool operator==(const Config2&, const Config2&) = default;

  [[nodiscard]] Result<std::string> to_toml() const;
  // As `Config::from_toml`; a `socks` that is not a table also fails the whole record.
  [[nodiscard]] static Result<Config2> from_toml(std::string_view text);

  // Writes a copy to the file with the PIN and the proxy password sealed, each keeping the
  // file's sealed text while that still seals the same value. A failure is logged.
  void store() const;

  // The process-wide record (config_state.h), as `Config::get` and `Config::set`.
  static Config2 get();
  static bool set(Config2 record);
};

}  // namespace qel_common::config
