// The closed error type of the proxy client: what went wrong while reaching a server through
// an HTTP, HTTPS or SOCKS5 proxy. Each variant has a fixed display text and one debug form
// (`HttpCode200(407)`), which the connect's error line shows.
#pragma once

#include <cstdint>
#include <string>

#include "libs/qel_common/src/error.h"

namespace qel_common::proxy {

class ProxyError {
 public:
  // In this order; the order is part of the type.
  enum class Kind : uint8_t {
    IoError,
    TargetParseError,
    HttpParseError,
    MaximumResponseHeaderLengthExceeded,
    EndOfFile,
    UrlBadScheme,
    UrlParseScheme,
    NoHttpCode,
    HttpCode200,
    AddressResolutionFailed,
    NativeTlsError,
  };

  // An empty I/O error; `ProxyResult<T>::error()` needs it (it gives one for a success).
  ProxyError() : ProxyError(Kind::IoError, {}) {}

  static ProxyError io(Error error) { return ProxyError(Kind::IoError, error.message()); }
  static ProxyError with_text(Kind kind, std::string text) {
    return ProxyError(kind, std::move(text));
  }
  static ProxyError with_number(Kind kind, uint64_t number) {
    ProxyError error(kind, {});
    error.number_ = number;
    return error;
  }
  static ProxyError bare(Kind kind) { return ProxyError(kind, {}); }

  Kind kind() const { return kind_; }
  // The payload: the text of a text or error payload, the number of a number payload.
  const std::string& text() const { return text_; }
  uint64_t number() const { return number_; }

  // "The HTTP code is not equal 200: 407".
  std::string display() const;
  // "HttpCode200(407)", "TargetParseError(\"...\")", "EndOfFile".
  std::string debug() const;
  // The general error with the display text.
  Error to_error() const { return Error(display()); }

  friend bool operator==(const ProxyError&, const ProxyError&) = default;

 private:
  ProxyError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  uint64_t number_ = 0;
};

template <typename T>
using ProxyResult = boost::system::result<T, ProxyError>;

}  // namespace qel_common::proxy
