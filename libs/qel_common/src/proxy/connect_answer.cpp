/*
 * Gathers a proxy's answer line by line and then checks it. `feed` is called for each read until
 * it gives a result; on success `header()` goes to `parse_answer`, and what is left in `pending_`
 * is already tunnel data for `take_rest`. If the connection closes first, `ended` picks the error.
 * `parse_answer` returns whatever status code it finds, so comparing it with 200 is left to the
 * caller.
 */
#include "libs/qel_common/src/proxy/connect_answer.h"

#include <algorithm>
#include <string_view>

#include "libs/qel_common/src/utf8.h"

namespace qel_common::proxy {
namespace {

using Kind = ProxyError::Kind;

ProxyError parse_error(std::string kind) {
  return ProxyError::with_text(Kind::HttpParseError, std::move(kind));
}

ProxyError too_long(size_t length) {
  return ProxyError::with_number(Kind::MaximumResponseHeaderLengthExceeded, length);
}

ProxyError not_utf8() { return ProxyError::io(Error("stream did not contain valid UTF-8")); }

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Tab, space, visible ASCII and any byte from 0x80 up.
bool is_text_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // The comparison is done on the unsigned byte, since a signed char would make bytes from 0x80 up
  // negative. DEL (0x7F) is the one value above 0x1F that is refused.
  return byte == '\t' || byte >= 0x20 ? byte != 0x7F : false;
}

// The next line without its CR LF (or bare LF); nothing when no line end is left.
std::optional<std::string_view> next_line(std::string_view& rest) {
  const size_t end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<ProxyResult<void>> AnswerReader::feed(std::span<const uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  for (;;) {
    const auto line_end = std::find(pending_.begin(), pending_.end(), uint8_t{'\n'});
    if (line_end == pending_.end()) {
      // Exactly 4,096 bytes still pass; 4,097 fail.
      if (header_.size() + pending_.size() > MAX_ANSWER_HEADER) {
        return too_long(header_.size() + pending_.size());
      }
      return std::nullopt;
    }
    const std::string line(pending_.begin(), line_end + 1);
    pending_.erase(pending_.begin(), line_end + 1);
    // Checked on a whole line rather than on each read, so a character split between two reads is
    // not refused.
    if (!utf8::is_valid(line)) return not_utf8();
    header_ += line;
    if (header_.size() > MAX_ANSWER_HEADER) return too_long(header_.size());
    // Returning here leaves the bytes after the empty line in `pending_`; another turn of the loop
    // would take them for header lines.
    if (header_.ends_with("\r\n\r\n")) return ProxyResult<void>{};
  }
}

ProxyError AnswerReader::ended() {
  // The bytes before the end form the last line, checked as every other line is.
  if (!pending_.empty()) {
    const std::string line(pending_.begin(), pending_.end());
    pending_.clear();
    if (!utf8::is_valid(line)) return not_utf8();
    header_ += line;
    if (header_.size() > MAX_ANSWER_HEADER) return too_long(header_.size());
  }
  return ProxyError::bare(Kind::EndOfFile);
}

ProxyResult<uint16_t> parse_answer(const std::string& header) {
  std::string_view rest = header;
  std::optional<std::string_view> line;
  do {
    line = next_line(rest);
    if (!line) return ProxyError::bare(Kind::NoHttpCode);
  } while (line->empty());

  std::string_view status = *line;
  // The size test comes before the indexing: "HTTP/1.1 " is nine bytes, and positions 7 and 8 are
  // read.
  if (!status.starts_with("HTTP/1.") || status.size() < 9 ||
      (status[7] != '0' && status[7] != '1') || status[8] != ' ') {
    return parse_error("invalid HTTP version");
  }
  status.remove_prefix(9);
  if (status.size() < 3 || !std::all_of(status.begin(), status.begin() + 3,
                                        [](char c) { return c >= '0' && c <= '9'; })) {
    return parse_error("invalid response status");
  }
  // "407 Denied" gives 4 * 100 + 0 * 10 + 7 = 407; three digits reach 999 at most, which fits.
  const auto code =
      static_cast<uint16_t>((status[0] - '0') * 100 + (status[1] - '0') * 10 + (status[2] - '0'));
  const std::string_view reason = status.substr(3);
  // The reason may be missing, but anything after the digits must start with a space, so "2000" is
  // refused.
  if (!reason.empty() &&
      (reason[0] != ' ' || !std::all_of(reason.begin(), reason.end(), is_text_char))) {
    return parse_error("invalid response status");
  }

  size_t headers = 0;
  while ((line = next_line(rest)) && !line->empty()) {
    // The sixteenth line passes and the seventeenth fails, before its content is looked at.
    if (++headers > MAX_ANSWER_HEADER_LINES) return parse_error("too many headers");
    const size_t colon = line->find(':');
    if (colon == 0 || colon == std::string_view::npos ||
        !std::all_of(line->begin(), line->begin() + colon, is_token_char)) {
      return parse_error("invalid header name");
    }
    if (!std::all_of(line->begin() + colon + 1, line->end(), is_text_char)) {
      return parse_error("invalid header value");
    }
  }
  return code;
}

}  // namespace qel_common::proxy
