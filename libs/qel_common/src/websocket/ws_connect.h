// One attempt of the WebSocket connect and the chain of fallbacks between the TLS ways that
// follows a failed one. `WsFramedStream::new_` starts the chain with what the TLS-choice
// caches say about the URL.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tls/client_config.h"
#include "libs/qel_common/src/tls/tls.h"
#include "libs/qel_common/src/websocket/ws_framed_stream.h"

namespace qel_common::websocket {

struct Attempt {
  std::string url;
  uint64_t ms = 0;
  tls::TlsType kind = tls::TlsType::InternalTls;
  // true: accept invalid certificates; false: verify; absent: verify, and a retry that
  // accepts them may follow.
  std::optional<bool> accept_invalid;
  // What the cache said when the connect began; passed on unchanged.
  std::optional<bool> starting_accept_invalid;
  bool kind_known = false;
};

// Connects and hand-shakes within `attempt.ms`, then, on a failure the WebSocket client
// reports, retries by the fallback table; a time-out ends the chain at once.
[[nodiscard]] boost::asio::awaitable<Result<std::shared_ptr<WsFramedStream::Io>>> try_connect(
    Attempt attempt);

namespace testing {
using InProcessConfig = Result<tls::ClientConfig> (*)(bool accept_invalid);
// Replaces the in-process configuration the connect asks for; gives the one replaced.
InProcessConfig exchange_in_process_config(InProcessConfig replacement);
}  // namespace testing

}  // namespace qel_common::websocket
