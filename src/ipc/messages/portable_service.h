// The portable-service messages `DataPortableService`, carried by the `Data` kind of the same
// name: a tagged enum of the family in json/tagged.h. The product's other processes may send them;
// this service reads them so that every message a peer may send is readable, and acts on none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace libtessavar::ipc {

// The kinds of `DataPortableService`, in declaration order.
namespace portable_service {
// A kind without a value is written as its tag alone, {"t":"Ping"}. Reading also takes an explicit
// null content, but refuses a content such as 0.
struct Ping {
  static constexpr std::string_view TAG = "Ping";
  friend bool operator==(const Ping&, const Ping&) = default;
};
struct Pong {
  static constexpr std::string_view TAG = "Pong";
  friend bool operator==(const Pong&, const Pong&) = default;
};
struct AuthToken {
  static constexpr std::string_view TAG = "AuthToken";
  std::string value;
  friend bool operator==(const AuthToken&, const AuthToken&) = default;
};
struct AuthResult {
  static constexpr std::string_view TAG = "AuthResult";
  bool value = false;
  friend bool operator==(const AuthResult&, const AuthResult&) = default;
};
// An empty value is written as an explicit null, and both null and a missing content read as
// empty.
struct ConnCount {
  static constexpr std::string_view TAG = "ConnCount";
  std::optional<uint64_t> value;
  friend bool operator==(const ConnCount&, const ConnCount&) = default;
};
// Written as a JSON array in tuple order, so moving or adding an element changes the message form.
// Reading needs exactly six values: five or seven are refused.
struct Mouse {
  static constexpr std::string_view TAG = "Mouse";
  std::tuple<std::vector<uint8_t>, int32_t, std::string, uint32_t, bool, bool> value;
  friend bool operator==(const Mouse&, const Mouse&) = default;
};
// A two-element array, bytes first: an empty buffer with the lowest int32_t is [[],-2147483648].
// An object with the keys "0" and "1" does not read as a pair.
struct Pointer {
  static constexpr std::string_view TAG = "Pointer";
  std::pair<std::vector<uint8_t>, int32_t> value;
  friend bool operator==(const Pointer&, const Pointer&) = default;
};
// A plain vector, not MessageBytes, so only an array of numbers is read and a JSON string such as
// "AB" is refused.
struct Key {
  static constexpr std::string_view TAG = "Key";
  std::vector<uint8_t> value;
  friend bool operator==(const Key&, const Key&) = default;
};
struct RequestStart {
  static constexpr std::string_view TAG = "RequestStart";
  friend bool operator==(const RequestStart&, const RequestStart&) = default;
};
struct WillClose {
  static constexpr std::string_view TAG = "WillClose";
  friend bool operator==(const WillClose&, const WillClose&) = default;
};
struct CmShowElevation {
  static constexpr std::string_view TAG = "CmShowElevation";
  bool value = false;
  friend bool operator==(const CmShowElevation&, const CmShowElevation&) = default;
};
}  // namespace portable_service

// The alternative held is the kind, and a default-constructed value is Ping because it comes
// first. The inherited constructors let a kind such as Key convert directly to this type.
struct DataPortableService
    : std::variant<portable_service::Ping, portable_service::Pong, portable_service::AuthToken,
                   portable_service::AuthResult, portable_service::ConnCount,
                   portable_service::Mouse, portable_service::Pointer, portable_service::Key,
                   portable_service::RequestStart, portable_service::WillClose,
                   portable_service::CmShowElevation> {
  using variant::variant;
};

// The tag and content may come in either key order or as a two-element array, as in ["Ping",null].
// Tags match by exact case, so "ping" is refused.
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r,
                                                  DataPortableService& out);
void write_value(qel_common::json::Writer& w, const DataPortableService& value);

}  // namespace libtessavar::ipc
