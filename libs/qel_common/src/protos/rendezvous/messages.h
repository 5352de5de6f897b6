// The messages of the rendezvous protocol: the top-level `RendezvousMessage` with its 23
// alternatives and every message nested in them, as plain values. Fields whose meaning this
// system does not use are named by their type and field number; rendezvous.proto beside this
// file lists the same schema. The NAT-type test builds `TestNatRequest` and reads
// `TestNatResponse`; codec.h writes and reads all of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "libs/qel_common/src/protos/rendezvous/unknown_fields.h"

namespace qel_common::protos::rendezvous {

// A byte string that is not text: read as it comes, with no UTF-8 check.
using Bytes = std::string;

// The NAT kinds, as the configuration stores them (a signed 32-bit number).
enum class NatType : int32_t { UNKNOWN_NAT = 0, ASYMMETRIC = 1, SYMMETRIC = 2 };

// Every message holds, besides its fields, the unknown fields it read and the writer's size.
// The constructor is written out (not defaulted) so that making an empty message, as the reader
// does for every nested one, sets each field once instead of first zeroing the whole object.
#define QEL_RENDEZVOUS_MESSAGE_TAIL(Name) \
  Name() noexcept {}                      \
  UnknownFields unknown_fields;           \
  CachedSize cached_size;                 \
  bool operator==(const Name&) const = default

struct Uint64Message {
  uint64_t value = 0;
  QEL_RENDEZVOUS_MESSAGE_TAIL(Uint64Message);
};

struct StringMessage {
  std::string value;
  QEL_RENDEZVOUS_MESSAGE_TAIL(StringMessage);
};

struct HeaderPair {
  std::string text_1;
  std::string text_2;
  QEL_RENDEZVOUS_MESSAGE_TAIL(HeaderPair);
};

struct RendezvousArm6 {
  std::string text_1;
  int32_t int32_2 = 0;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RendezvousArm6);
};

struct RendezvousArm7 {
  bool bool_2 = false;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RendezvousArm7);
};

struct PunchHoleRequest {
  std::string text_1;
  int32_t int32_2 = 0;
  std::string text_3;
  int32_t int32_4 = 0;
  std::string text_5;
  std::string text_6;
  int32_t int32_7 = 0;
  bool bool_8 = false;
  int32_t int32_9 = 0;
  Bytes bytes_10;
  QEL_RENDEZVOUS_MESSAGE_TAIL(PunchHoleRequest);
};

struct PunchHole {
  Bytes bytes_1;
  std::string text_2;
  int32_t int32_3 = 0;
  int32_t int32_4 = 0;
  bool bool_5 = false;
  int32_t int32_6 = 0;
  Bytes bytes_7;
  std::optional<Uint64Message> message_8;
  std::optional<StringMessage> message_9;
  QEL_RENDEZVOUS_MESSAGE_TAIL(PunchHole);
};

struct PunchHoleSent {
  Bytes bytes_1;
  std::string text_2;
  std::string text_3;
  int32_t int32_4 = 0;
  std::string text_5;
  int32_t int32_6 = 0;
  Bytes bytes_7;
  QEL_RENDEZVOUS_MESSAGE_TAIL(PunchHoleSent);
};

struct PunchHoleResponse {
  Bytes bytes_1;
  Bytes bytes_2;
  int32_t int32_3 = 0;
  std::string text_4;
  std::string text_7;
  int32_t int32_8 = 0;
  bool bool_9 = false;
  int32_t int32_10 = 0;
  Bytes bytes_11;
  // Field 5 (an enum) or field 6 (a bool), written after all other fields.
  std::variant<std::monostate, int32_t, bool> choice_5_6;
  QEL_RENDEZVOUS_MESSAGE_TAIL(PunchHoleResponse);
};

struct FetchLocalAddr {
  Bytes bytes_1;
  std::string text_2;
  Bytes bytes_3;
  std::optional<Uint64Message> message_4;
  std::optional<StringMessage> message_5;
  QEL_RENDEZVOUS_MESSAGE_TAIL(FetchLocalAddr);
};

struct LocalAddr {
  Bytes bytes_1;
  Bytes bytes_2;
  std::string text_3;
  std::string text_4;
  std::string text_5;
  Bytes bytes_6;
  QEL_RENDEZVOUS_MESSAGE_TAIL(LocalAddr);
};

struct ConfigUpdate {
  int32_t serial = 0;
  std::vector<std::string> rendezvous_servers;
  QEL_RENDEZVOUS_MESSAGE_TAIL(ConfigUpdate);
};

struct RegisterPk {
  std::string text_1;
  Bytes bytes_2;
  Bytes bytes_3;
  std::string text_4;
  bool bool_5 = false;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RegisterPk);
};

struct RendezvousArm16 {
  int32_t enum_1 = 0;
  int32_t int32_2 = 0;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RendezvousArm16);
};

struct RendezvousArm17 {
  std::string text_1;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RendezvousArm17);
};

struct RequestRelay {
  std::string text_1;
  std::string text_2;
  Bytes bytes_3;
  std::string text_4;
  bool bool_5 = false;
  std::string text_6;
  int32_t int32_7 = 0;
  std::string text_8;
  std::optional<Uint64Message> message_9;
  std::optional<StringMessage> message_10;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RequestRelay);
};

struct RelayResponse {
  Bytes bytes_1;
  std::string text_2;
  std::string text_3;
  std::string text_6;
  std::string text_7;
  int32_t int32_9 = 0;
  Bytes bytes_10;
  int32_t int32_11 = 0;
  // Field 4 (a text) at index 1 or field 5 (bytes) at index 2, written after all other fields.
  std::variant<std::monostate, std::string, Bytes> choice_4_5;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RelayResponse);
};

struct TestNatRequest {
  int32_t serial = 0;
  QEL_RENDEZVOUS_MESSAGE_TAIL(TestNatRequest);
};

struct TestNatResponse {
  int32_t port = 0;  // the source port the server saw
  std::optional<ConfigUpdate> config_update;
  QEL_RENDEZVOUS_MESSAGE_TAIL(TestNatResponse);
};

struct PeerDiscovery {
  std::string text_1;
  std::string text_2;
  std::string text_3;
  std::string text_4;
  std::string text_5;
  std::string text_6;
  std::string text_7;
  QEL_RENDEZVOUS_MESSAGE_TAIL(PeerDiscovery);
};

struct RendezvousArm23 {
  std::string text_1;
  std::vector<std::string> texts_2;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RendezvousArm23);
};

struct RendezvousArm24 {
  Bytes bytes_1;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RendezvousArm24);
};

struct RendezvousKeyExchange {
  std::vector<Bytes> bytes_list_1;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RendezvousKeyExchange);
};

struct RendezvousArm26 {
  std::string text_1;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RendezvousArm26);
};

struct HttpProxyRequest {
  std::string text_1;
  std::string text_2;
  std::vector<HeaderPair> headers_3;
  Bytes bytes_4;
  QEL_RENDEZVOUS_MESSAGE_TAIL(HttpProxyRequest);
};

struct HttpProxyResponse {
  int32_t int32_1 = 0;
  std::vector<HeaderPair> headers_2;
  Bytes bytes_3;
  std::string text_4;
  QEL_RENDEZVOUS_MESSAGE_TAIL(HttpProxyResponse);
};

// Alternatives 6 to 28, in field-number order; none set is `std::monostate`.
using RendezvousAlternative =
    std::variant<std::monostate, RendezvousArm6, RendezvousArm7, PunchHoleRequest, PunchHole,
                 PunchHoleSent, PunchHoleResponse, FetchLocalAddr, LocalAddr, ConfigUpdate,
                 RegisterPk, RendezvousArm16, RendezvousArm17, RequestRelay, RelayResponse,
                 TestNatRequest, TestNatResponse, PeerDiscovery, RendezvousArm23, RendezvousArm24,
                 RendezvousKeyExchange, RendezvousArm26, HttpProxyRequest, HttpProxyResponse>;

struct RendezvousMessage {
  RendezvousAlternative alternative;
  QEL_RENDEZVOUS_MESSAGE_TAIL(RendezvousMessage);
};

#undef QEL_RENDEZVOUS_MESSAGE_TAIL

}  // namespace qel_common::protos::rendezvous
