/*
 * Builds the two texts of a `ProxyError` from one static table. The kind's numeric value picks a
 * row, and the row's payload type tells `display` and `debug` whether to insert the text, the
 * number or nothing. The display form fills the row's template, while the debug form puts the
 * payload in parentheses after the variant's name.
 */
#include "libs/qel_common/src/proxy/proxy_error.h"

#include <fmt/format.h>

#include <string_view>

namespace qel_common::proxy {
namespace {

// `display` and `payload` have to agree: a `None` row is returned without formatting, so a "{}" in
// it would show up literally.
struct KindInfo {
  std::string_view name;
  std::string_view display;  // with "{}" where the payload goes
  enum class Payload { None, Text, Number } payload;
};

const KindInfo& info(ProxyError::Kind kind) {
  using P = KindInfo::Payload;
  // Rows stand in the order of `ProxyError::Kind`, because the enum value is the index:
  // `HttpCode200` is 8 and reads the ninth row. A kind added or moved there needs the same change
  // here.
  static const KindInfo table[] = {
      {"IoError", "IO Error: {}", P::Text},
      {"TargetParseError", "Target parse error: {}", P::Text},
      {"HttpParseError", "HTTP parse error: {}", P::Text},
      {"MaximumResponseHeaderLengthExceeded", "The maximum response header length is exceeded: {}",
       P::Number},
      {"EndOfFile", "The end of file is reached", P::None},
      {"UrlBadScheme", "The url is error: {}", P::Text},
      {"UrlParseScheme", "The url parse error: {}", P::Text},
      {"NoHttpCode", "No HTTP code was found in the response", P::None},
      {"HttpCode200", "The HTTP code is not equal 200: {}", P::Number},
      {"AddressResolutionFailed", "The proxy address resolution failed: {}", P::Text},
      {"NativeTlsError", "Platform TLS error: {}", P::Text},
  };
  return table[static_cast<size_t>(kind)];
}

// A text payload as a debug form shows it: quoted, with quotes and backslashes escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Only these two characters are escaped, so `a"b` becomes `"a\"b"`; line breaks and other
    // controls pass through unchanged.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string ProxyError::display() const {
  const KindInfo& kind = info(kind_);
  switch (kind.payload) {
    case KindInfo::Payload::None:
      return std::string(kind.display);
    case KindInfo::Payload::Text:
      // The template comes from the table, so fmt cannot check it at compile time; `fmt::runtime`
      // puts the check off until the call, where a malformed template throws.
      return fmt::format(fmt::runtime(kind.display), text_);
    case KindInfo::Payload::Number:
      return fmt::format(fmt::runtime(kind.display), number_);
  }
  // Not reached for the three payload values; it gives the function a return on every path.
  return {};
}

std::string ProxyError::debug() const {
  const KindInfo& kind = info(kind_);
  switch (kind.payload) {
    case KindInfo::Payload::None:
      return std::string(kind.name);
    case KindInfo::Payload::Text:
      return fmt::format("{}({})", kind.name, quoted(text_));
    case KindInfo::Payload::Number:
      return fmt::format("{}({})", kind.name, number_);
  }
  return {};
}

}  // namespace qel_common::proxy
