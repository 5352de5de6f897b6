/*
 * Turns one decoded message into its effect: `std::visit` picks the overload of `on` for the kind
 * held, and that coroutine reads or changes process-wide state and, where the kind asks for it,
 * replies on the same connection. An answer has the kind of its request. Where content is
 * optional, its absence means a read, and content is either a write or ignored. No case keeps
 * anything between messages; what lasts is in the configuration records, the shared flags and the
 * lists of other modules. In the two writes that hold a restart guard, scope order matters, as the
 * guard acts when the coroutine body ends.
 */
#include "src/ipc/dispatcher/handle.h"

#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "libs/lumbra/src/common/hwcodec/check_process.h"
#include "libs/lumbra/src/common/hwcodec/hwcodec_config.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/rendezvous.h"
#include "libs/qel_common/src/config/trusted_devices.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/utf8.h"
#include "src/common/nat_test_start.h"
#include "src/common/rendezvous_latency.h"
#include "src/common/username.h"
#include "src/common/uuid.h"
#include "src/ipc/dispatcher/check_if_restart.h"
#include "src/ipc/dispatcher/close.h"
#include "src/ipc/dispatcher/config_values.h"
#include "src/ipc/dispatcher/reply.h"
#include "src/ipc/dispatcher/shared_flags.h"
#include "src/ipc/dispatcher/sync_config_reply.h"
#include "src/privacy_mode/registry.h"
#include "src/qels_http/sync/controlled_peers.h"
#include "src/rendezvous_mediator/rendezvous_mediator.h"
#include "src/server/connection/authed_conns.h"
#include "src/server/connection/control_permissions.h"
#include "src/server/connection/switch_sides.h"
#include "src/ui_interface/ui_interface.h"

namespace libtessavar::ipc {
namespace {

using boost::asio::awaitable;
using qel_common::config::Config;
using qel_common::config::Config2;

constexpr std::string_view TARGET = "libtessavar::ipc";

// A path as the answer shows it: its bytes when they are UTF-8, else the empty text.
std::string path_text(const std::filesystem::path& path) {
  // `native()` gives raw bytes, which need not be text: a name holding the byte 0xff is not UTF-8.
  // Just that path is blanked, so the rest of the answer still goes out.
  return qel_common::utf8::is_valid(path.native()) ? path.native() : std::string();
}

// Kinds without a case, and `InstallOption`, whose content nothing in this product acts on.
template <typename Kind>
awaitable<void> on(Connection&, Kind) {
  // Overload resolution prefers the plain functions below, so a kind lands here when it has none
  // of its own. A newly added kind therefore compiles without a case and is dropped silently.
  co_return;
}

awaitable<void> on(Connection& conn, data::SystemInfo) {
  const Data answer = data::SystemInfo{
      fmt::format("log_path: {}, config: {}, username: {}", path_text(Config::log_path()),
                  path_text(Config::file_("")), common::username())};
  co_await reply(conn, answer);
}

awaitable<void> on(Connection& conn, data::ClickTime) {
  const Data answer = data::ClickTime{LAST_CLICK_TIME.load()};
  co_await reply(conn, answer);
}

awaitable<void> on(Connection& conn, data::MouseMoveTime) {
  const Data answer = data::MouseMoveTime{LAST_MOUSE_MOVE_TIME.load()};
  co_await reply(conn, answer);
}

awaitable<void> on(Connection&, data::Close) { co_await close_process(); }

awaitable<void> on(Connection& conn, data::OnlineStatus) {
  // The two halves are read one after the other, not as one snapshot.
  const Data answer = data::OnlineStatus{
      std::pair(qel_common::config::get_online_state(), Config::get_key_confirmed())};
  co_await reply(conn, answer);
}

awaitable<void> on(Connection& conn, data::Config message) {
  // References into `message`, which the coroutine's frame owns, so they stay valid across each
  // `co_await` below.
  auto& [name, value] = message.value;
  if (!value) {
    // A name that is not read is answered too, with no value, so the peer is not left waiting.
    const Data answer = data::Config{{name, read_config_value(name)}};
    co_await reply(conn, answer);
  } else if (name == "permanent-password") {
    // Handled ahead of the general writes, which refuse this name. It is the one write here that
    // is answered, as the change can be forbidden.
    const bool changed = change_permanent_password(*value);
    const Data answer = data::Config{{name, changed ? "Y" : "N"}};
    co_await reply(conn, answer);
    // Names the setting but never its value, which is a password.
    if (changed) QEL_INFO(TARGET, "{} updated", name);
  } else if (write_config_value(name, std::move(*value))) {
    // Reached only when the name was written; for any other name there is neither a log line nor a
    // reply.
    QEL_INFO(TARGET, "{} updated", name);
  }
}

awaitable<void> on(Connection& conn, data::NatType) {
  const Data answer = data::NatType{Config::get_nat_type()};
  co_await reply(conn, answer);
}

awaitable<void> on(Connection& conn, data::Options message) {
  if (!message.value) {
    const Data answer = data::Options{Config::get_options()};
    co_await reply(conn, answer);
    // A read leaves before the guards exist, so it can neither start a test nor ask for a restart.
    co_return;
  }
  // Ends after the reply: the peer has its answer before any restart is asked for.
  CheckIfRestart guard;
  // Ends first: the NAT-type test starts before the restarts are asked for.
  common::CheckTestNatType nat_guard;
  // Switched before the map is stored, whether or not the key changed.
  if (auto key = message.value->find("privacy-mode-impl-key"); key != message.value->end()) {
    // `key` points into the map, so this must also come before the map is moved from.
    privacy_mode::switch_privacy_mode(key->second);
  }
  // Replaces the whole map: an option missing from the message is gone afterwards. Both guards are
  // made before this line and end after it, so they span the change.
  Config::set_options(std::move(*message.value));
  const Data answer = data::Options{};
  co_await reply(conn, answer);
}

awaitable<void> on(Connection& conn, data::Socks message) {
  if (!message.value) {
    const Data answer = data::Socks{Config::get_socks()};
    co_await reply(conn, answer);
    co_return;
  }
  // Made before the setting changes and ended after it, so that it spans the change.
  common::CheckTestNatType guard;
  // A setting without a proxy is how a peer asks for none.
  if (message.value->proxy.empty()) {
    Config::set_socks(std::nullopt);
  } else {
    Config::set_socks(std::move(message.value));
  }
  // Asked for on every write, even one that sends the setting already held.
  rendezvous_mediator::RendezvousMediator::restart();
  QEL_INFO(TARGET, "socks updated");
}

awaitable<void> on(Connection& conn, data::ConfirmedKey message) {
  // The key pair cannot be written over the channel; content here is ignored.
  if (message.value) co_return;
  data::ConfirmedKey key;
  // The pair includes the secret key, so until it is confirmed the answer carries no content.
  if (Config::get_key_confirmed()) key.value = Config::get_key_pair();
  const Data answer = std::move(key);
  co_await reply(conn, answer);
}

awaitable<void> on(Connection& conn, data::SyncConfig message) {
  if (!message.value) {
    const auto answer = sync_config_reply();
    // The reply is already encoded. `answer` keeps it alive until the send is over.
    co_await reply_encoded(conn, *answer);
    co_return;
  }
  // Ends after the reply: the peer has its answer before any restart is asked for.
  CheckIfRestart guard;
  // Both records are stored under the one guard, so a message that changes both leads to a single
  // restart.
  Config::set(std::move(message.value->first));
  Config2::set(std::move(message.value->second));
  const Data answer = data::SyncConfig{};
  co_await reply(conn, answer);
}

// The test runs on a thread of its own and answers nothing.
awaitable<void> on(Connection&, data::TestRendezvousServer) {
  common::test_rendezvous_server();
  co_return;
}

awaitable<void> on(Connection&, data::Deployed) {
  // Lowered before the restart is asked for, so whatever the restart sets going finds the flag
  // already down.
  DEPLOYED_FLAG.store(false);
  rendezvous_mediator::RendezvousMediator::restart();
  co_return;
}

awaitable<void> on(Connection& conn, data::SwitchSidesRequest message) {
  const common::Uuid uuid = common::Uuid::new_v4();
  // Stored before the reply, so the uuid is known here by the time the peer can use it.
  server::connection::insert_switch_sides_uuid(std::move(message.value), uuid);
  const Data answer = data::SwitchSidesRequest{uuid.to_string()};
  co_await reply(conn, answer);
}

awaitable<void> on(Connection& conn, data::SwitchSidesUuid message) {
  auto& [peer_id, uuid_text, confirmed] = message.value;
  // Tests whether the field is filled, not what it says: even a held `false` marks the message as
  // no request.
  if (confirmed) co_return;
  const auto uuid = common::Uuid::parse(uuid_text);
  // Text that does not parse gives false without a lookup. `confirmed` refers into `message`, so
  // moving the message below sends the result along with the peer id and text as they came.
  confirmed = uuid && server::connection::remove_pending_switch_sides_uuid(peer_id, *uuid);
  const Data answer = std::move(message);
  co_await reply(conn, answer);
}

awaitable<void> on(Connection& conn, data::VideoConnCount message) {
  if (message.value) co_return;
  const Data answer = data::VideoConnCount{server::connection::video_conn_count()};
  co_await reply(conn, answer);
}

awaitable<void> on(Connection&, data::CheckHwcodec) {
  lumbra::common::hwcodec::start_check_process();
  co_return;
}

awaitable<void> on(Connection& conn, data::WaylandScreencastRestoreToken message) {
  auto& [key, command] = message.value;
  if (command == "get") {
    std::string value = ui_interface::get_local_option(key);
    // The second slot held the command in the request and holds the value in the answer.
    const Data answer = data::WaylandScreencastRestoreToken{{std::move(key), std::move(value)}};
    co_await reply(conn, answer);
  } else if (command == "clear") {
    ui_interface::set_local_option(key, "");
    const Data answer = data::WaylandScreencastRestoreToken{{std::move(key), ""}};
    co_await reply(conn, answer);
  }
}

awaitable<void> on(Connection& conn, data::HwCodecConfig message) {
  using lumbra::common::hwcodec::HwCodecConfig;
  if (message.value) {
    HwCodecConfig::set(std::move(*message.value));
    co_return;
  }
  data::HwCodecConfig record;
  // The peer can tell three states apart: no content when no record is held, an empty text when
  // the record does not turn into JSON, else the JSON.
  if (const auto held = HwCodecConfig::get_set_value()) {
    auto json = held->to_json();
    record.value = json ? std::move(*json) : std::string();
  }
  const Data answer = std::move(record);
  co_await reply(conn, answer);
}

awaitable<void> on(Connection&, data::RemoveTrustedDevices message) {
  std::vector<std::vector<uint8_t>> hwids;
  hwids.reserve(message.value.size());
  // Takes the bytes out of their message wrapper without copying them.
  for (MessageBytes& hwid : message.value) hwids.push_back(std::move(hwid.bytes));
  Config::remove_trusted_devices(hwids);
  co_return;
}

awaitable<void> on(Connection&, data::ClearTrustedDevices) {
  Config::set_trusted_devices({});
  co_return;
}

awaitable<void> on(Connection&, data::ControlledPeers message) {
  qels_http::sync::set_controlled_peers(std::move(message.value));
  co_return;
}

awaitable<void> on(Connection& conn, data::SocksWs message) {
  if (message.value) co_return;
  const Data answer =
      data::SocksWs{std::pair(Config::get_socks(), Config::get_option("allow-websocket"))};
  co_await reply(conn, answer);
}

awaitable<void> on(Connection& conn, data::ControlPermissionsRemoteModify) {
  const Data answer =
      data::ControlPermissionsRemoteModify{server::connection::get_control_permission_state()};
  co_await reply(conn, answer);
}

}  // namespace

awaitable<void> handle(Connection& conn, Data message) {
  // The cast hands `std::visit` the variant that `Data` derives from. Each overload takes its kind
  // by value, so the content moves into the frame of the chosen coroutine, and all return the same
  // awaitable type, as `std::visit` requires.
  co_await std::visit([&](auto& kind) { return on(conn, std::move(kind)); },
                      static_cast<DataVariant&>(message));
}

}  // namespace libtessavar::ipc
