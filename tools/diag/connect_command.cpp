// The connect command: opens a stream to HOST:PORT as the outgoing connect does (TCP, directly
// or through the proxy setting, or WebSocket when "allow-websocket" is on), or a WebSocket
// stream to a "ws://" or "wss://" URL (or to HOST:PORT with --websocket), sends each --send
// payload as one
// frame (sealed with --key when given), then prints every frame received as lower-case hex
// and, on one more line, what ended the reading.
#include <fmt/format.h>
#include <sodium.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/socket_client/connect.h"
#include "libs/qel_common/src/stream/stream.h"
#include "libs/qel_common/src/tcp/framed_stream.h"
#include "libs/qel_common/src/websocket/ws_framed_stream.h"
#include "tools/diag/command.h"

namespace diag {
namespace {

namespace asio = boost::asio;
using qel_common::Result;
using qel_common::tcp::Bytes;

struct ConnectLine {
  std::string target;
  std::optional<qel_common::tcp::Encrypt::Key> key;
  std::vector<Bytes> payloads;
  uint64_t frames = 0;  // 0: read until something ends the reading
  uint64_t timeout_ms = 5000;
  bool websocket = false;
};

std::optional<Bytes> from_hex(const std::string& text) {
  Bytes bytes(text.size() / 2);
  size_t length = 0;
  if (text.size() % 2 != 0 ||
      sodium_hex2bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                     nullptr) != 0 ||
      length != bytes.size()) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<uint64_t> from_decimal(const std::string& text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<ConnectLine> parse(std::span<const std::string> args) {
  if (args.empty()) return std::nullopt;
  ConnectLine line;
  line.target = args[0];
  for (size_t i = 1; i < args.size(); i += 2) {
    if (args[i] == "--websocket") {
      line.websocket = true;
      --i;  // a flag without a value
      continue;
    }
    if (i + 1 >= args.size()) return std::nullopt;
    const std::string& value = args[i + 1];
    if (args[i] == "--key") {
      const auto key = from_hex(value);
      if (!key || key->size() != qel_common::tcp::KEY_BYTES) return std::nullopt;
      line.key.emplace();
      std::copy(key->begin(), key->end(), line.key->begin());
    } else if (args[i] == "--send") {
      auto payload = from_hex(value);
      if (!payload) return std::nullopt;
      line.payloads.push_back(std::move(*payload));
    } else if (args[i] == "--frames") {
      const auto frames = from_decimal(value);
      if (!frames) return std::nullopt;
      line.frames = *frames;
    } else if (args[i] == "--timeout-ms") {
      const auto ms = from_decimal(value);
      if (!ms) return std::nullopt;
      line.timeout_ms = *ms;
    } else {
      return std::nullopt;
    }
  }
  return line;
}

bool is_ws_url(const std::string& target) {
  return target.starts_with("ws://") || target.starts_with("wss://");
}

// The stream of the kind the target names.
asio::awaitable<Result<qel_common::stream::Stream>> open(const ConnectLine& line) {
  if (line.websocket || is_ws_url(line.target)) {
    std::string url = is_ws_url(line.target) ? line.target : "ws://" + line.target;
    auto ws = co_await qel_common::websocket::WsFramedStream::new_(std::move(url), line.timeout_ms);
    if (!ws) co_return ws.error();
    co_return qel_common::stream::Stream(std::move(*ws));
  }
  // Named before the co_await: GCC 12 destroys a temporary coroutine argument twice.
  auto connecting = qel_common::socket_client::connect_tcp(line.target, line.timeout_ms);
  co_return co_await std::move(connecting);
}

// Sends, then reads until a frame count, a time-out, the end of the stream or an error.
template <typename Kind>
asio::awaitable<void> talk_over(Kind& stream, ConnectLine& line) {
  if (line.key) stream.set_key(*line.key);
  for (Bytes& payload : line.payloads) {
    const auto sent = co_await stream.send_raw(std::move(payload));
    if (!sent) {
      std::printf("%s\n", sent.error().message().c_str());
      co_return;
    }
  }
  for (uint64_t count = 0; line.frames == 0 || count < line.frames; ++count) {
    const auto got = co_await stream.next_before(qel_common::deadline_after(line.timeout_ms));
    std::string ended;
    if (!got) {
      ended = "timed out";
    } else if (!*got) {
      ended = "end of stream";
    } else if (!**got) {
      ended = (*got)->error().message();
    } else {
      std::printf("%s\n", fmt::format("{:02x}", fmt::join(***got, "")).c_str());
      continue;
    }
    std::printf("%s\n", ended.c_str());
    break;
  }
}

asio::awaitable<Result<void>> talk(ConnectLine line) {
  auto connected = co_await open(line);
  if (!connected) co_return connected.error();
  co_await std::visit([&](auto& kind) { return talk_over(kind, line); }, connected->kind());
  co_return Result<void>{};
}

Result<void> connect(const Command& self, std::span<const std::string> args) {
  auto line = parse(args);
  if (!line) return usage_error(self);
  asio::io_context io;
  Result<void> outcome;
  asio::co_spawn(io, talk(std::move(*line)), [&](std::exception_ptr error, Result<void> done) {
    if (error) std::rethrow_exception(error);
    outcome = std::move(done);
  });
  io.run();
  std::fflush(stdout);
  return outcome;
}

const CommandRegistration CONNECT(
    {"connect",
     "HOST:PORT|ws://...|wss://... [--websocket] [--key HEX] [--send HEX]... [--frames N] "
     "[--timeout-ms MS]",
     connect});

}  // namespace
}  // namespace diag
