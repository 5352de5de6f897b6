/*
 * Checks the URL reader and the redaction directly, without resolving any name. One table gives
 * the exact parts of accepted texts, one the kind and payload of each refusal, and one the
 * redacted form of texts with and without credentials. The refusal table also covers redaction
 * inside `into_url`, since the `UrlBadScheme` payloads are texts that went through `redact_url`.
 */
#include "libs/qel_common/src/proxy/proxy_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel_common::proxy {
namespace {

TEST(IntoUrl, ProxyTexts_GiveTheirParts) {
  struct Row {
    std::string text;
    std::string scheme, username;
    std::optional<std::string> password;
    std::string host;
    std::optional<uint16_t> port;
  };
  const std::vector<Row> rows = {
      {"http://Host:80", "http", "", std::nullopt, "host", std::nullopt},
      {"HTTP://host:3128/path?q", "http", "", std::nullopt, "host", 3128},
      {"  https://h:443  ", "https", "", std::nullopt, "h", std::nullopt},
      {"socks5://Name:1081", "socks5", "", std::nullopt, "Name", 1081},
      {"socks5://10.0.0.1", "socks5", "", std::nullopt, "10.0.0.1", std::nullopt},
      {"http://[2001:DB8:0::1]:8080", "http", "", std::nullopt, "[2001:db8::1]", 8080},
      {"http://user:p%40ss@h", "http", "user", "p%40ss", "h", std::nullopt},
      {"http://user@h", "http", "user", std::nullopt, "h", std::nullopt},
      {"http://user:@h", "http", "user", std::nullopt, "h", std::nullopt},
      {"http://:pw@h", "http", "", "pw", "h", std::nullopt},
      {"http://us@er:pw@h", "http", "us%40er", "pw", "h", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto url = into_url(row.text);
    ASSERT_TRUE(url) << url.error().display();
    EXPECT_EQ(url->scheme, row.scheme);
    EXPECT_EQ(url->username, row.username);
    EXPECT_EQ(url->password, row.password);
    EXPECT_EQ(url->host, row.host);
    EXPECT_EQ(url->port, row.port);
  }
}

TEST(IntoUrl, Refusals_NameTheirKind) {
  using Kind = ProxyError::Kind;
  struct Row {
    std::string text;
    Kind kind;
    std::string payload;
  };
  const std::vector<Row> rows = {
      {"10.0.0.1:1080", Kind::UrlParseScheme, "relative URL without a base"},
      {"", Kind::UrlParseScheme, "relative URL without a base"},
      {"http://", Kind::UrlParseScheme, "empty host"},
      {"http://h:99999", Kind::UrlParseScheme, "invalid port number"},
      {"http://h:8x", Kind::UrlParseScheme, "invalid port number"},
      {"http://[::g]:80", Kind::UrlParseScheme, "invalid IPv6 address"},
      {"http://h\xc3\xa9st", Kind::UrlParseScheme, "invalid domain character"},
      {"socks5://h\xc3\xa9st", Kind::UrlParseScheme, "invalid domain character"},
      {"proxyhost:8080", Kind::UrlBadScheme, "proxyhost:8080"},
      {"user:secret@proxyhost:8080", Kind::UrlBadScheme, "***@proxyhost:8080"},
      {"user:secret@proxyhost:8080//x", Kind::UrlBadScheme, "***@proxyhost:8080//x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto url = into_url(row.text);
    ASSERT_FALSE(url);
    // Compares the whole error, so a wrong payload fails the row even when the kind is right.
    EXPECT_EQ(url.error(), ProxyError::with_text(row.kind, row.payload));
  }
}

TEST(RedactUrl, Passwords_NeverRemain) {
  // "a@b" as a password shows that masking runs to the last "@" of the authority. The rows that
  // come back unchanged hold no password: a user name alone, an "@" in the path, and a plain host
  // with a port. Without "//" after the first colon, the user name is masked as well.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"http://user:secret@h:8080", "http://user:***@h:8080"},
      {"socks5://u:a@b@h", "socks5://u:***@h"},
      {"http://user@h", "http://user@h"},
      {"http://h/p@q", "http://h/p@q"},
      {"user:secret@host:8080", "***@host:8080"},
      {"user:secret@host//x", "***@host//x"},
      {"host:8080", "host:8080"},
  };
  for (const auto& [text, redacted] : rows) EXPECT_EQ(redact_url(text), redacted) << text;
}

}  // namespace
}  // namespace qel_common::proxy
