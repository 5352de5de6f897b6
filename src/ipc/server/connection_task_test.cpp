/*
 * Runs the connection task on one end of a socket pair while the test plays the peer on the other.
 * run_task sends all frames and shuts its sending side before the event loop starts, so the task
 * finds its whole input waiting and ends without a timeout. The dispatched kinds, the log records
 * and the bytes sent back are then compared with what is expected.
 */
#include "src/ipc/server/connection_task.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <exception>
#include <string>
#include <vector>

#include "libs/hostos/testing/fake_peer_credentials.h"
#include "libs/hostos/testing/override.h"
#include "libs/qel_common/src/bytes_codec.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "src/ipc/messages/data_json.h"

namespace libtessavar::ipc {
namespace {

using hostos::testing::FakePeerCredentials;
using hostos::testing::Override;
using qel_common::log::testing::CaptureLog;

// Well-formed JSON with an unknown tag: the frame itself is read, but no message comes of it.
constexpr char NOT_A_MESSAGE[] = R"({"t":"NoSuchKind"})";

// The frames a peer sends, in order, before it closes its side.
struct Case {
  std::string name;
  std::string postfix;
  std::vector<std::string> frames;
  std::vector<size_t> dispatched;  // kind positions that reached the dispatcher
  std::vector<std::string> log;    // every record, in order
};

// Runs one connection task over a socket pair until it ends, and gives what the peer
// received before the server side closed.
std::string run_task(const Case& c, std::vector<size_t>& dispatched) {
  boost::asio::io_context ctx;
  LocalSocket peer(ctx), server(ctx);
  boost::asio::local::connect_pair(peer, server);
  for (const auto& text : c.frames) {
    qel_common::ByteBuffer frame;
    EXPECT_TRUE(qel_common::bytes_codec::BytesCodec::encode(
        {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, frame));
    // These blocking writes come before anything reads the other end, so a case's frames must fit
    // in the socket's buffer or the test would hang.
    boost::asio::write(peer, boost::asio::buffer(frame.bytes().data(), frame.bytes().size()));
  }
  // Only sending is shut, so the peer can still receive an answer. The end of the stream is what
  // makes the task's last read fail and lets it finish.
  peer.shutdown(LocalSocket::shutdown_send);

  // Stands in for the real dispatcher: it notes the kind's position and sends nothing, so bytes
  // the peer receives could come only from the task.
  Dispatcher record = [&](Connection&, Data message) -> boost::asio::awaitable<void> {
    dispatched.push_back(message.index());
    co_return;
  };
  boost::asio::co_spawn(ctx, serve_connection(Connection(std::move(server)), c.postfix, record),
                        [](std::exception_ptr failure) {
                          // Without this rethrow an exception in the task would be lost; with it,
                          // ctx.run() throws and the test fails.
                          if (failure) std::rethrow_exception(failure);
                        });
  // Returns once the task has ended, since nothing else is queued on this context.
  ctx.run();

  std::string received;
  boost::system::error_code ec;
  boost::asio::read(peer, boost::asio::dynamic_buffer(received), ec);
  EXPECT_EQ(ec, boost::asio::error::eof);  // the task's end closed the connection
  return received;
}

TEST(ConnectionTask, MessagesReachTheDispatcherAsTheChannelAllows) {
  // The uid 501 given here is the one the refusal record shows as Some(501).
  Override<hostos::PeerCredentials> peer(std::make_unique<FakePeerCredentials>(4242, 501));
  const std::string sync = to_json(Data(data::SyncConfig{}));
  const std::string test = to_json(Data(data::Test{}));
  const std::string closed = "ipc '_service' connection closed: reset by the peer";
  // A sync is kind 18 and Test is kind 17. For sync, test, sync on "_service", the first gives 18,
  // the second is refused with one record, and the third is not dispatched; no "connection closed"
  // record follows, because the task returns without another read. On "_uinput_1" the unknown tag
  // and the byte 0xff are skipped, which leaves 17 and 18.
  const Case cases[] = {
      {"service channel serves syncs until the peer closes",
       "_service",
       {sync, sync},
       {18, 18},
       {closed}},
      {"service channel refuses another kind and stops reading",
       "_service",
       {sync, test, sync},
       {18},
       {"Rejected non-sync data on protected _service IPC channel: postfix=_service, "
        "data_kind=Discriminant(17), peer_uid=Some(501)"}},
      {"service channel ends silently at a frame without a message",
       "_service",
       {NOT_A_MESSAGE, sync},
       {},
       {}},
      {"other channels skip a frame without a message and serve every kind",
       "_uinput_1",
       {NOT_A_MESSAGE, test, "\xff", sync},
       {17, 18},
       {"ipc '_uinput_1' connection closed: reset by the peer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each row keeps the records of earlier rows out of the comparison.
    CaptureLog capture;
    std::vector<size_t> dispatched;
    EXPECT_EQ(run_task(c, dispatched), "");  // the task itself never answers
    EXPECT_EQ(dispatched, c.dispatched);
    EXPECT_EQ(capture.messages(), c.log);
  }
}

TEST(ConnectionTask, RefusalWithUnreadablePeer_LogsNone) {
  // Neither the pid nor the uid is known here, yet the message is still refused and the record
  // shows None for the uid.
  Override<hostos::PeerCredentials> peer(
      std::make_unique<FakePeerCredentials>(std::nullopt, std::nullopt));
  CaptureLog capture;
  std::vector<size_t> dispatched;
  // run_task uses only the postfix and the frames, so the name and the expected lists stay empty.
  // The Close message is the kind at position 7 in the record below.
  run_task({"", "_service", {to_json(Data(data::Close{}))}, {}, {}}, dispatched);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Rejected non-sync data on protected _service IPC channel: "
                                     "postfix=_service, data_kind=Discriminant(7), peer_uid=None"});
}

}  // namespace
}  // namespace libtessavar::ipc
