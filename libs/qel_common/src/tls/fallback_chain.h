// The chain of fallbacks between the ways of making a TLS connection, shared by the WebSocket
// connect and the HTTPS-proxy connect: a failed try is retried accepting invalid certificates
// while that is undecided, a failed in-process try is handed to the platform stack when no
// way was cached, and the way that worked is recorded in the TLS-choice caches. Each caller
// gives its single try, its log lines and its final error.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/system/result.hpp>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tls/tls.h"

namespace qel_common::tls {

// The way one try makes its TLS connection.
struct TlsWay {
  TlsType kind = TlsType::InternalTls;
  // true: accept invalid certificates; false: verify; absent: verify, and a try that accepts
  // them may follow.
  std::optional<bool> accept_invalid;

  // What the TLS stack is told: undecided verifies.
  bool accepting() const { return accept_invalid.value_or(false); }
};

// Where a chain starts. The caller reads the TLS-choice caches (the accept-invalid answer
// depends on an option), so the chain reads no configuration of its own.
struct ChainStart {
  std::string url;  // the success is recorded under its cache key
  TlsWay first;
  bool kind_known = false;  // the kind came from the cache: no other stack is tried
  std::optional<bool> starting_accept_invalid;  // what the platform fallback starts with
};

// How one try ended: connected; failed with a `Failure` the fallback table looks at; or
// failed with an error that ends the chain at once (a time-out, a connector that cannot be
// built).
template <typename Connection, typename Failure>
using TryOutcome = Result<boost::system::result<Connection, Failure>>;

// What differs between the chain's users. Each hook is called once per row it stands for.
template <typename Failure>
struct FallbackRules {
  // Whether a failed platform try with an undecided accept state gets a second try accepting
  // invalid certificates; the in-process stack always does.
  bool platform_retries_accepting = false;
  // Before the retry of `failed` accepting invalid certificates.
  std::function<void(const TlsWay& failed, const Failure&)> retrying_accepting;
  // Before the platform try that follows the failed in-process try `failed`.
  std::function<void(const TlsWay& failed, const Failure&)> falling_back_to_platform;
  // The chain's error when `failed` failed and nothing follows; logs what the caller logs.
  std::function<Error(const TlsWay& failed, Failure)> final_failure;
};

// Runs `one_try` (callable with a `const TlsWay&`, giving an awaitable of
// `TryOutcome<Connection, Failure>`) from `start.first` until a try connects, ends with an
// error, or fails where no fallback is left. At most four tries: each fallback either decides
// the accept state or moves from the in-process stack to the platform one, never back.
template <typename Connection, typename Failure, typename OneTry>
boost::asio::awaitable<Result<Connection>> run_fallback_chain(ChainStart start, OneTry one_try,
                                                              FallbackRules<Failure> rules) {
  TlsWay way = start.first;
  while (true) {
    // Named before the co_await: GCC 12 destroys a temporary coroutine argument twice.
    auto trying = one_try(way);
    TryOutcome<Connection, Failure> outcome = co_await std::move(trying);
    if (!outcome) co_return outcome.error();
    if (*outcome) {
      upsert_tls_cache(start.url, way.kind, way.accepting());
      co_return std::move(**outcome);
    }
    Failure failure = outcome->error();

    const bool may_accept = way.kind == TlsType::InternalTls ||
                            (way.kind == TlsType::NativeTls && rules.platform_retries_accepting);
    if (may_accept && !way.accept_invalid) {
      rules.retrying_accepting(way, failure);
      way.accept_invalid = true;
    } else if (way.kind == TlsType::InternalTls && !start.kind_known) {
      rules.falling_back_to_platform(way, failure);
      way = TlsWay{TlsType::NativeTls, start.starting_accept_invalid};
    } else {
      co_return rules.final_failure(way, std::move(failure));
    }
  }
}

}  // namespace qel_common::tls
