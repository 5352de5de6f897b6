/*
 * Asks the main process for its settings and falls back to the local ones. ask_main_process()
 * turns each failure into an empty optional, so get_socks_ws() has a single test to make.
 */
#include "src/ipc/client/get_socks_ws.h"

#include <variant>

#include "src/ipc/transport/connect.h"

namespace libtessavar::ipc {
namespace {

using qel_common::config::Config;

SocksWsPair local_socks_ws() {
  return {Config::get_socks(), Config::get_option("allow-websocket")};
}

// The answer of the main process, or nothing when there is none.
boost::asio::awaitable<std::optional<SocksWsPair>> ask_main_process() {
  auto conn = co_await connect(IPC_PROBE_TIMEOUT_MS, "");
  if (!conn) co_return std::nullopt;
  const Data question = data::SocksWs{};
  if (!co_await conn->send(question)) co_return std::nullopt;
  auto answer = co_await conn->next_timeout(IPC_PROBE_TIMEOUT_MS);
  // Either of the two layers can be empty, so both are tested before the dereference below.
  if (!answer || !*answer) co_return std::nullopt;
  auto* socks_ws = std::get_if<data::SocksWs>(&**answer);
  if (!socks_ws || !socks_ws->value) co_return std::nullopt;
  co_return std::move(*socks_ws->value);
}

}  // namespace

boost::asio::awaitable<SocksWsPair> get_socks_ws() {
  auto answer = co_await ask_main_process();
  if (!answer) co_return local_socks_ws();
  // Both settings are stored before the return moves the pair's content out.
  Config::set_socks(answer->first);
  Config::set_option("allow-websocket", answer->second);
  co_return std::move(*answer);
}

}  // namespace libtessavar::ipc
