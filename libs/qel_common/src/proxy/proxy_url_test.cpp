#include "libs/qel_common/src/proxy/proxy_url.h"

#include <gtest/gtest.h>

#include <random>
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
      // Without a host nothing is read as userinfo, yet what stands before the "@" is meant as
      // some and stays hidden.
      {"socks5:///user:s3cret@127.0.0.1:1080", Kind::UrlBadScheme, "socks5://***@127.0.0.1:1080"},
      {"socks5:/\n//user:s3cret@h", Kind::UrlBadScheme, "socks5://***@h"},
      {"socks5://@/user:s3cret@h", Kind::UrlBadScheme, "socks5://***@h"},
      {"file:///user:s3cret@h", Kind::UrlBadScheme, "***@h"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto url = into_url(row.text);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error(), ProxyError::with_text(row.kind, row.payload)) << url.error().debug();
  }
}

TEST(RedactUrl, Passwords_NeverRemain) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"http://user:secret@h:8080", "http://user:***@h:8080"},
      {"socks5://u:a@b@h", "socks5://u:***@h"},
      {"http://user@h", "http://user@h"},
      {"http://h/p@q", "http://h/p@q"},
      {"user:secret@host:8080", "***@host:8080"},
      {"user:secret@host//x", "***@host//x"},
      {"host:8080", "host:8080"},
      // The web schemes take any run of slashes before the authority, and tabs and line
      // breaks are dropped before anything is read.
      {"http:///user:s3cret@h", "http:///user:***@h"},
      {"HTTP:\\\\user:s3cret@h", "http:\\\\user:***@h"},
      {"ht\ttp://user:s3\ncret@h", "http://user:***@h"},
      {"1user:s3cret@h", "***@h"},
  };
  for (const auto& [text, redacted] : rows) EXPECT_EQ(redact_url(text), redacted) << text;
}

// Texts made of the pieces that steer the parse, with tabs and line breaks dropped in, from a
// fixed seed. The password piece is one of `secrets`, which no other piece contains, so a
// secret found in the shown text is one the redaction missed.
TEST(RedactUrl, GeneratedTexts_NeverShowThePasswordTheParserReads) {
  const std::vector<std::string> schemes = {"",   "http", "HTTP", "https", "socks5",
                                            "ws", "ftp",  "file", "user",  "1x"};
  const std::vector<std::string> openers = {"", ":", "://", ":/", ":///", ":\\\\", "//"};
  const std::vector<std::string> users = {"", "user", "us@er", "u:v"};
  const std::vector<std::string> colons = {"", ":", "::"};
  const std::vector<std::string> secrets = {"s3cret", "Pw0rd%40x", "sec ret\"9"};
  const std::vector<std::string> ats = {"", "@", "@@"};
  const std::vector<std::string> hosts = {"",      "h",        "Host", "127.0.0.1",
                                          "[::1]", "bad host", "[zz]"};
  const std::vector<std::string> ports = {"", ":", ":1", ":1080", ":99999"};
  const std::vector<std::string> paths = {"", "/", "/x@y", "//z", "?q@r", "#f"};
  const std::string noise = "\t\n\r";

  std::mt19937 random(20240611);
  const auto pick = [&random](const std::vector<std::string>& pieces) -> const std::string& {
    return pieces[static_cast<size_t>(random() % pieces.size())];
  };
  int with_password = 0;
  int without_host = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string& secret = pick(secrets);
    std::string text = pick(schemes) + pick(openers) + pick(users) + pick(colons) + secret +
                       pick(ats) + pick(hosts) + pick(ports) + pick(paths);
    const bool at_follows = text.find('@', text.find(secret)) != std::string::npos;
    for (size_t count = static_cast<size_t>(random() % 4); count > 0; --count)
      text.insert(static_cast<size_t>(random() % (text.size() + 1)), 1,
                  noise[static_cast<size_t>(random() % noise.size())]);
    if (random() % 4 == 0) text = " " + text + " ";
    SCOPED_TRACE(text);

    const std::string shown = redact_url(text);
    const auto url = into_url(text);
    if (url && url->password) {
      ++with_password;
      EXPECT_EQ(shown.find(*url->password), std::string::npos) << shown;
      EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
    } else if (!url && url.error().kind() == ProxyError::Kind::UrlBadScheme && at_follows) {
      ++without_host;
      EXPECT_EQ(url.error().text().find(secret), std::string::npos) << url.error().text();
    }
  }
  // The pieces must keep reaching both kinds of text, or the checks above check nothing.
  EXPECT_GT(with_password, 1000);
  EXPECT_GT(without_host, 1000);
}

}  // namespace
}  // namespace qel_common::proxy
