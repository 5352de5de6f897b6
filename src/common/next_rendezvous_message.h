// Reading a rendezvous server's answer: the next message on a stream that is not a key
// exchange. The NAT-type probe reads its answer this way; a server that keeps offering key
// exchanges, goes quiet, closes or sends a malformed frame gives no answer at all.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>

#include "libs/qel_common/src/protos/rendezvous/messages.h"
#include "libs/qel_common/src/stream/stream.h"

namespace libtessavar::common {

// Connect limit of the rendezvous probes and the default limit of one read of an answer.
inline constexpr uint64_t RENDEZVOUS_TIMEOUT_MS = 18000;

// Reads at most two frames, each within `ms` (RENDEZVOUS_TIMEOUT_MS when absent), skipping a
// key exchange; any other message, one with no alternative set included, is the answer.
[[nodiscard]] boost::asio::awaitable<
    std::optional<qel_common::protos::rendezvous::RendezvousMessage>>
get_next_nonkeyexchange_msg(qel_common::stream::Stream& stream,
                            std::optional<uint64_t> ms = std::nullopt);

}  // namespace libtessavar::common
