// Reading and checking a proxy's answer to CONNECT: header lines gathered up to the empty line
// within 4,096 bytes, then an HTTP/1.x status line and at most 16 header lines, of which only
// status 200 lets the tunnel open. Bytes after the empty line belong to the tunnel.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "libs/qel_common/src/proxy/proxy_error.h"

namespace qel_common::proxy {

inline constexpr size_t MAX_ANSWER_HEADER = 4096;
inline constexpr size_t MAX_ANSWER_HEADER_LINES = 16;

class AnswerReader {
 public:
  // Takes the bytes of one read: nothing while the header goes on, success once it ended with
  // CR LF CR LF, or the error that ends the reading. A header longer than MAX_ANSWER_HEADER
  // fails as soon as it is, in the middle of a line too, so a proxy that never ends a line
  // cannot make it grow.
  std::optional<ProxyResult<void>> feed(std::span<const uint8_t> bytes);
  // The proxy closed the connection before the header ended.
  ProxyError ended();

  const std::string& header() const { return header_; }
  // What followed the header in the last read.
  std::vector<uint8_t> take_rest() { return std::move(pending_); }

 private:
  std::string header_;
  std::vector<uint8_t> pending_;  // bytes of a line not ended yet
};

// The status code of a whole answer header; `HttpParseError`, or `NoHttpCode` when the header
// holds nothing but empty lines.
ProxyResult<uint16_t> parse_answer(const std::string& header);

}  // namespace qel_common::proxy
