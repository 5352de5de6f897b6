// One read or one write that outlives the call waiting for it, for connections whose
// operations must never be cancelled half done (a TLS record, a WebSocket message): a deadline
// or the task's cancellation only stops the waiting, the operation goes on, and its outcome
// waits here for the next call. An outcome that is there wins over a deadline that passed
// meanwhile. Under `FrameDriver` and `WsFramedStream`.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>

#include "libs/qel_common/src/error.h"

namespace qel_common::tcp {

// What ended a wait for a pending operation.
enum class Woke { done, deadline, cancelled };

// The error a call gives when its task is cancelled while it waits.
inline Error cancelled_error() {
  return Error::from_os(boost::system::error_code(boost::asio::error::operation_aborted));
}

// Used on the event loop of its executor only, by one waiting call at a time. The operation's
// handler must not outlive the object: it lives beside the buffers the handler holds.
template <typename Outcome>
class PendingOp {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  explicit PendingOp(const boost::asio::any_io_executor& executor)
      : wake_(executor), limit_(executor) {}

  bool running() const { return running_; }
  bool done() const { return outcome_.has_value(); }
  // Marks the operation started; its handler then calls `complete`.
  void start() { running_ = true; }
  // Records the outcome of the operation (or of one that completed at once) and wakes the
  // call waiting for it, if any.
  void complete(Outcome outcome) {
    running_ = false;
    outcome_ = std::move(outcome);
    if (timed_) {
      limit_.cancel();
    } else {
      wake_.try_send(boost::system::error_code{});
    }
  }
  // The outcome, once.
  std::optional<Outcome> take() { return std::exchange(outcome_, std::nullopt); }

  // Waits while the operation runs, until it completes, `deadline` passes or the task is
  // cancelled, and tells which came first in that order of precedence. Only a wait with a
  // deadline arms a timer.
  boost::asio::awaitable<Woke> wait(std::optional<Deadline> deadline) {
    namespace asio = boost::asio;
    if (!running_ && !outcome_) std::abort();  // nothing started to wait for
    if (running_ && !deadline) {
      co_await wake_.async_receive(asio::as_tuple(asio::use_awaitable));
    } else if (running_) {
      // Even past the deadline: an operation whose bytes are there completes first.
      limit_.expires_at(*deadline);
      timed_ = true;
      co_await limit_.async_wait(asio::as_tuple(asio::use_awaitable));
      timed_ = false;
    }
    if (outcome_) co_return Woke::done;
    if (deadline && std::chrono::steady_clock::now() >= *deadline) co_return Woke::deadline;
    co_return Woke::cancelled;
  }

 private:
  bool running_ = false;
  std::optional<Outcome> outcome_;
  // A wait without a deadline: unbuffered, so a wake-up reaches only a call waiting at that
  // moment, which is all it needs, as the outcome itself stays here. A timer would be armed in
  // the kernel for every wait.
  boost::asio::experimental::channel<void(boost::system::error_code)> wake_;
  // A wait with a deadline, which `complete` cancels.
  boost::asio::steady_timer limit_;
  bool timed_ = false;
};

}  // namespace qel_common::tcp
