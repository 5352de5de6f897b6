#include "src/common/next_rendezvous_message.h"

#include <utility>
#include <variant>

#include "libs/qel_common/src/protos/rendezvous/codec.h"

namespace libtessavar::common {

namespace rendezvous = qel_common::protos::rendezvous;

boost::asio::awaitable<std::optional<rendezvous::RendezvousMessage>> get_next_nonkeyexchange_msg(
    qel_common::stream::Stream& stream, std::optional<uint64_t> ms) {
  const uint64_t limit = ms.value_or(RENDEZVOUS_TIMEOUT_MS);
  // Two reads bound the wait: a server that answers only with key exchanges never gets to
  // hold the caller for longer than twice the limit.
  for (int read = 0; read < 2; ++read) {
    qel_common::tcp::Frame frame = co_await stream.next_timeout(limit);
    if (!frame || !*frame) co_return std::nullopt;
    qel_common::Result<rendezvous::RendezvousMessage> message = rendezvous::parse(**frame);
    if (!message) co_return std::nullopt;
    if (!std::holds_alternative<rendezvous::RendezvousKeyExchange>(message->alternative)) {
      co_return std::move(*message);
    }
  }
  co_return std::nullopt;
}

}  // namespace libtessavar::common
