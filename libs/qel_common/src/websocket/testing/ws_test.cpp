/*
 * Gives each WebSocket test a clean start by emptying the TLS-choice cache on construction and
 * again on destruction, where the forced fallback option is also removed, so that neither reaches
 * the next test.
 */
#include "libs/qel_common/src/websocket/testing/ws_test.h"

#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/tls/tls.h"

namespace qel_common::websocket::testing {

WsTest::WsTest() : trust_(ca.certificate_pem()) { tls::reset_tls_cache(); }

WsTest::~WsTest() {
  set_insecure_fallback(std::nullopt);
  tls::reset_tls_cache();
}

void WsTest::set_insecure_fallback(std::optional<std::string> value) {
  config::FORCED_OPTIONS.write([&](config::SettingsMap& forced) {
    // Erased first, so that an absent value leaves no key at all.
    forced.erase("allow-insecure-tls-fallback");
    if (value) forced["allow-insecure-tls-fallback"] = *value;
  });
}

size_t WsTest::count(log::Level level) const {
  size_t found = 0;
  for (const auto& record : capture.records()) found += record.level == level;
  return found;
}

}  // namespace qel_common::websocket::testing
