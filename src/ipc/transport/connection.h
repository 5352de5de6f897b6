// `ConnectionTmpl`, one open connection of the local channel: `Data` messages as JSON text,
// one per frame, over a framed stream socket. Clients get one from `connect`; the service's
// accept loop wraps every accepted socket the same way. Each read tells a message, a frame
// that held none, and the end or failure of the connection apart.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/error.h"
#include "src/ipc/messages/data.h"
#include "src/ipc/messages/data_json.h"
#include "src/ipc/transport/framed_socket.h"
#include "src/ipc/transport/local_socket.h"

namespace libtessavar::ipc {

inline constexpr char RESET_BY_PEER_TEXT[] = "reset by the peer";

// A message; nothing for a frame that held no readable message (it is dropped, and the
// connection stays usable); or the error that ends the connection for its caller.
using NextMessage = qel_common::Result<std::optional<Data>>;

// Belongs to the one task that owns it, on that task's event loop; its operations are never
// in progress at the same time. Dropping it closes the socket. Nothing here logs.
template <typename Stream>
class ConnectionTmpl {
 public:
  // Takes over a connected socket; cannot fail.
  explicit ConnectionTmpl(Stream stream) : framed_(std::move(stream)) {}

  // Success once the whole frame has been handed to the socket. A message of 32 MiB or more
  // goes out without complaint and is refused by the receiver; one of 2^30 bytes or more
  // gives "Overflow" and nothing of it is sent. The text is written at the call, straight into
  // the socket's write buffer (so `message` need not outlive the call), and the task sends it:
  // await it before the connection's next operation starts.
  [[nodiscard]] boost::asio::awaitable<qel_common::Result<void>> send(const Data& message) {
    return framed_.send_written_frame(
        [&message](qel_common::ByteBuffer& out) { write_data(message, out); });
  }

  // As `send`, for a message already written as JSON text by `write_data`: the text is copied
  // into the write buffer as it stands.
  [[nodiscard]] boost::asio::awaitable<qel_common::Result<void>> send_encoded(
      std::string_view text) {
    return framed_.send_written_frame([text](qel_common::ByteBuffer& out) {
      out.append({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    });
  }

  // Every frame gives exactly one result. The end of the stream, and the read after an
  // error, give "reset by the peer".
  [[nodiscard]] boost::asio::awaitable<NextMessage> next() {
    return framed_.next_frame(std::nullopt, &message_of);
  }

  // As `next`, or "deadline has elapsed" once `ms` milliseconds have passed with no result;
  // the bytes of a partly received frame stay for the next read.
  [[nodiscard]] boost::asio::awaitable<NextMessage> next_timeout(uint64_t ms) {
    return framed_.next_frame(qel_common::deadline_after(ms), &message_of);
  }

  // The socket, for what the server reads of its peer.
  Stream& stream() { return framed_.stream(); }

  // The peer's effective user id as the kernel recorded it at connect, read anew at every
  // call; absent when the query fails. Defined for `Connection` alone: other streams have no
  // kernel record of a peer.
  std::optional<uint32_t> peer_uid();

 private:
  // Runs while the frame is still a view of the read buffer.
  static NextMessage message_of(qel_common::bytes_codec::FrameOutcome outcome) {
    if (auto* error = std::get_if<qel_common::Error>(&outcome)) return std::move(*error);
    if (std::holds_alternative<qel_common::bytes_codec::EndOfStream>(outcome)) {
      return qel_common::Error(RESET_BY_PEER_TEXT);
    }
    return message_in(std::get<std::span<const uint8_t>>(outcome));
  }
  // Read in place: a message is decoded straight into the result that carries it, which
  // starts as the kind that costs nothing to make and replace.
  static NextMessage message_in(std::span<const uint8_t> frame) {
    NextMessage next{boost::system::in_place_value, std::in_place, data::Empty{}};
    if (!read_data({reinterpret_cast<const char*>(frame.data()), frame.size()}, **next)) {
      next->reset();
    }
    return next;
  }

  FramedSocket<Stream> framed_;
};

using Connection = ConnectionTmpl<LocalSocket>;
template <>
std::optional<uint32_t> Connection::peer_uid();
extern template class ConnectionTmpl<LocalSocket>;

}  // namespace libtessavar::ipc
