#include "libs/qel_common/src/proxy/http_connect.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <string>
#include <vector>

#include "libs/qel_common/src/testing/loopback.h"
#include "libs/qel_common/src/testing/run_coroutine.h"

namespace qel_common::proxy {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::tcp;
using qel_common::testing::LoopbackListener;
using qel_common::testing::run_coroutine;

struct Exchange {
  std::string request;  // what the proxy received
  std::string outcome;  // "tunnel " + bytes after the answer, or the error's debug form
};

// The proxy's side: reads the request, answers `answer` in one write and then closes.
awaitable<std::string> answer_once(tcp::socket& proxy, const std::string& answer) {
  asio::streambuf received;
  const size_t length =
      co_await asio::async_read_until(proxy, received, "\r\n\r\n", asio::use_awaitable);
  std::string request(asio::buffers_begin(received.data()),
                      asio::buffers_begin(received.data()) + length);
  co_await asio::async_write(proxy, asio::buffer(answer), asio::use_awaitable);
  proxy.shutdown(tcp::socket::shutdown_send);
  co_return request;
}

Exchange exchange(const std::string& answer, const std::optional<ProxyAuth>& auth = {}) {
  using asio::experimental::awaitable_operators::operator&&;
  asio::io_context io;
  LoopbackListener listener(io);
  return run_coroutine(io, [&]() -> awaitable<Exchange> {
    tcp::socket client(io);
    co_await client.async_connect(listener.address(), asio::use_awaitable);
    tcp::socket proxy = co_await listener.accept();
    auto proxy_side = answer_once(proxy, answer);
    auto handshake = http_connect(client, HostTarget{"H", 443}, auth);
    auto [request, result] = co_await (std::move(proxy_side) && std::move(handshake));
    co_return Exchange{request, result ? "tunnel " + std::string(result->begin(), result->end())
                                       : result.error().debug()};
  }());
}

TEST(HttpConnect, Answers_OpenTheTunnelOnlyOn200) {
  const std::string padded_4096 = [] {
    const std::string start = "HTTP/1.1 200 OK\r\nX: ";
    return start + std::string(4096 - start.size() - 4, 'a') + "\r\n\r\n";
  }();
  std::string seventeen_headers = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 17; ++i) seventeen_headers += "A: b\r\n";
  struct Row {
    std::string name;
    std::string answer;
    std::string outcome;
  };
  const std::vector<Row> rows = {
      {"200 and a frame in one write", "HTTP/1.1 200 Connection established\r\n\r\n\x08hi",
       "tunnel \x08hi"},
      {"200 without a reason", "HTTP/1.0 200\r\n\r\n", "tunnel "},
      {"407", "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", "HttpCode200(407)"},
      {"exactly 4096 header bytes", padded_4096, "tunnel "},
      {"4097 header bytes", padded_4096.substr(0, 20) + "a" + padded_4096.substr(20),
       "MaximumResponseHeaderLengthExceeded(4097)"},
      {"16 headers", seventeen_headers.substr(0, seventeen_headers.size() - 6) + "\r\n", "tunnel "},
      {"17 headers", seventeen_headers + "\r\n", "HttpParseError(\"too many headers\")"},
      {"closed before the empty line", "HTTP/1.1 200 OK\r\n", "EndOfFile"},
      {"LF-only line ends", "HTTP/1.1 200 OK\n\n", "EndOfFile"},
      {"not HTTP", "SSH-2.0\r\n\r\n", "HttpParseError(\"invalid HTTP version\")"},
      {"empty lines only", "\r\n\r\n", "NoHttpCode"},
      // However the bytes arrive, the length is refused as soon as it passes the limit.
      {"a line that never ends", std::string(4097, 'x'),
       "MaximumResponseHeaderLengthExceeded(4097)"},
      {"not UTF-8", "HTTP/1.1 200 \xff\r\n\r\n", "IoError(\"stream did not contain valid UTF-8\")"},
      {"not UTF-8, then closed", "HTTP/1.1 200 \xff",
       "IoError(\"stream did not contain valid UTF-8\")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(exchange(row.answer).outcome, row.outcome);
  }
}

// The proxy keeps the connection open: the refusal must come from the bytes alone, not from
// the end of the stream.
TEST(AnswerReader, LineWithoutEnd_IsRefusedOnceItPassesTheLimit) {
  AnswerReader reader;
  const std::vector<uint8_t> status = {'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'};
  EXPECT_FALSE(reader.feed(status));
  const std::vector<uint8_t> up_to_limit(MAX_ANSWER_HEADER - status.size(), 'x');
  EXPECT_FALSE(reader.feed(up_to_limit));
  const auto past = reader.feed(std::vector<uint8_t>{'x'});
  ASSERT_TRUE(past);
  ASSERT_FALSE(*past);
  EXPECT_EQ(past->error().debug(), "MaximumResponseHeaderLengthExceeded(4097)");
}

TEST(HttpConnect, Request_IsSentAsItStands) {
  const auto plain = exchange("HTTP/1.1 200 OK\r\n\r\n");
  EXPECT_EQ(plain.request, "CONNECT H:443 HTTP/1.1\r\nHost: H:443\r\n\r\n");
  const auto with_auth = exchange("HTTP/1.1 200 OK\r\n\r\n", ProxyAuth{"u", "p"});
  EXPECT_EQ(with_auth.request,
            "CONNECT H:443 HTTP/1.1\r\nHost: H:443\r\nProxy-Authorization: Basic dTpw\r\n\r\n");
}

}  // namespace
}  // namespace qel_common::proxy
