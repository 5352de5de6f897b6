// What the WebSocket tests share: a test certificate authority trusted through the system's
// trust store, empty TLS-choice caches, the insecure-fallback option under the test's control,
// captured log lines, and a way to run a whole client scenario on the test's own event loop.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <optional>
#include <string>
#include <utility>

#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/testing/run_coroutine.h"
#include "libs/qel_common/src/tls/testing/test_ca.h"
#include "libs/qel_common/src/tls/testing/trust_store.h"

namespace qel_common::websocket::testing {

class WsTest {
 public:
  WsTest();
  ~WsTest();

  // Sets "allow-insecure-tls-fallback" (absent: unset) for the rest of the test.
  void set_insecure_fallback(std::optional<std::string> value);

  // Runs a scenario to its end; every stream it opened must be released by then.
  template <typename T>
  T run(boost::asio::awaitable<T> scenario) {
    return qel_common::testing::run_coroutine(io_, std::move(scenario));
  }

  size_t warnings() const { return count(log::Level::Warn); }
  size_t errors() const { return count(log::Level::Error); }

  tls::testing::TestCa ca;
  log::testing::CaptureLog capture;

 private:
  size_t count(log::Level level) const;

  config::testing::FakeDevice device_;
  tls::testing::TrustStore trust_;
  boost::asio::io_context io_{1};
};

}  // namespace qel_common::websocket::testing
