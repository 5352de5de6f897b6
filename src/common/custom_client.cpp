#include "src/common/custom_client.h"

#include <sodium.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "libs/hostos/process.h"
#include "libs/qel_common/src/ascii_space.h"
#include "libs/qel_common/src/base64.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/sodium_init.h"
#include "libs/qel_common/src/utf8.h"

namespace libtessavar::common {
namespace {

using qel_common::config::SettingsMap;

constexpr const char* TARGET = "libtessavar::common";

// A customisation file holds a few kilobytes of settings; a larger one is not read whole.
constexpr std::uintmax_t MAX_FILE_BYTES = 4 << 20;

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > MAX_FILE_BYTES) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  std::string text(size, '\0');
  // A file that shrank after its size was taken makes this read fail, so the padding zeros never
  // pass as content.
  if (!file.read(text.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  if (!qel_common::utf8::is_valid(text)) return std::nullopt;
  return text;
}

// The message of an Ed25519 signed message in combined form (signature, then message).
std::optional<std::string> open_signed(const std::vector<uint8_t>& signed_message,
                                       const std::vector<uint8_t>& public_key) {
  // Without this check the subtraction below would wrap around for input shorter than the 64-byte
  // signature. Exactly 64 bytes is a signed empty message.
  if (signed_message.size() < crypto_sign_ed25519_BYTES) return std::nullopt;
  qel_common::ensure_sodium();
  std::string message(signed_message.size() - crypto_sign_ed25519_BYTES, '\0');
  unsigned long long length = 0;
  if (crypto_sign_ed25519_open(reinterpret_cast<unsigned char*>(message.data()), &length,
                               signed_message.data(), signed_message.size(),
                               public_key.data()) != 0) {
    return std::nullopt;
  }
  message.resize(length);
  return message;
}

// Removes `key` from the message and gives its value, if it was there.
std::optional<CustomValue> take(CustomMessage& message, const std::string& key) {
  auto node = message.extract(key);
  if (node.empty()) return std::nullopt;
  return std::move(node.mapped());
}

}  // namespace

void load_custom_client(std::string_view public_key) {
  // These go in before any of the returns below, so they hold without a customisation file and
  // also when one is rejected.
  qel_common::config::DEPLOYMENT_OPTIONS.write([](SettingsMap& options) {
    for (const char* key : {"hide-network-settings", "hide-2fa-settings", "disable-change-id",
                            "hide-insecure-tls-fallback"}) {
      options[key] = "Y";
    }
  });
  qel_common::config::FORCED_LOCAL_OPTIONS.write(
      [](SettingsMap& options) { options["allow-insecure-tls-fallback"] = "N"; });

  auto executable = hostos::process().executable_path();
  if (!executable || !executable->has_parent_path()) return;
  // For /A/MacOS/service this is /A/MacOS/../Resources/custom.txt, that is
  // /A/Resources/custom.txt.
  std::filesystem::path path = executable->parent_path() / "../Resources" / "custom.txt";
  std::error_code error;
  // Having no file is the normal case and is not logged.
  if (!std::filesystem::is_regular_file(path, error)) return;
  auto text = read_text_file(path);
  if (!text) {
    QEL_ERROR(TARGET, "Failed to read custom client config");
    return;
  }
  read_custom_client(qel_common::trim_ascii_space(*text), public_key);
}

void read_custom_client(std::string_view text, std::string_view public_key) {
  auto signed_message = qel_common::base64::decode(text);
  if (!signed_message) {
    QEL_ERROR(TARGET, "Failed to decode custom client config");
    return;
  }
  auto verify_key = qel_common::base64::decode(public_key);
  if (!verify_key || verify_key->size() != crypto_sign_ed25519_PUBLICKEYBYTES) {
    QEL_ERROR(TARGET, "Failed to parse public key of custom client");
    return;
  }
  auto json = open_signed(*signed_message, *verify_key);
  if (!json) {
    QEL_ERROR(TARGET, "Failed to dec custom client config");
    return;
  }
  auto message = parse_custom_client_message(*json);
  if (!message) {
    QEL_ERROR(TARGET, "Failed to parse custom client config");
    return;
  }

  if (auto app_name = take(*message, "app-name");
      app_name && app_name->kind == CustomValue::Kind::String) {
    qel_common::config::APP_NAME.set(app_name->text);
  }
  LookupMaps maps = build_lookup_maps();
  if (auto defaults = take(*message, "default-settings")) {
    read_custom_client_advanced_settings(*defaults, maps, false);
  }
  if (auto overrides = take(*message, "override-settings")) {
    read_custom_client_advanced_settings(*overrides, maps, true);
  }
  for (const auto& [key, value] : *message) {
    if (value.kind != CustomValue::Kind::String) continue;
    qel_common::config::PRESET_VALUES.write(
        [&key = key, &value = value](SettingsMap& presets) { presets[key] = value.text; });
  }
}

}  // namespace libtessavar::common
