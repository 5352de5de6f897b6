// The field table of every rendezvous message: for each field its number, how it travels and
// where it lives in the message struct, and for the two inner oneofs and the top-level
// alternative which variant index goes with which field number. The writer, the reader and the
// debug text walk these tables at compile time, so that each rule is written once for all
// 27 messages. Internal to this folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "libs/qel_common/src/protos/rendezvous/messages.h"

namespace qel_common::protos::rendezvous::schema {

// Each value names how one element travels, not whether the member repeats or may be absent; that
// comes from the member's C++ type. Enums have no value of their own: fields such as `enum_1` and
// `enum_5` are listed as Int32 and so travel as varints.
enum class Kind { Text, Bytes, Int32, Bool, Uint64, Message };

// The wire type is the low three bits of a Protocol Buffers tag, and the field number is the rest:
// tag = number << 3 | type. Field 1 as a varint has tag 8, field 2 length-delimited has tag 18.
// The tables below use only the varint and length-delimited types; the others can still turn up on
// fields that no table lists.
inline constexpr uint32_t WIRE_VARINT = 0;
inline constexpr uint32_t WIRE_FIXED64 = 1;
inline constexpr uint32_t WIRE_LENGTH_DELIMITED = 2;
inline constexpr uint32_t WIRE_START_GROUP = 3;
inline constexpr uint32_t WIRE_END_GROUP = 4;
inline constexpr uint32_t WIRE_FIXED32 = 5;

// A field's tag: its number and how its value travels.
constexpr uint64_t tag(uint32_t number, uint32_t wire_type) {
  return (static_cast<uint64_t>(number) << 3) | wire_type;
}

// Writes `value` as a varint (at most ten bytes) and returns the end of what it wrote.
inline uint8_t* write_varint(uint8_t* out, uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<uint8_t>(value);
  return out;
}

// Text, Bytes and Message share the fallback, so a kind added to the enum counts as
// length-delimited until it is named in this condition.
constexpr uint32_t wire_type(Kind kind) {
  return kind == Kind::Int32 || kind == Kind::Bool || kind == Kind::Uint64 ? WIRE_VARINT
                                                                           : WIRE_LENGTH_DELIMITED;
}

// An ordinary field: a value, a `std::optional` of a nested message, or a `std::vector` of
// either (every element its own field on the wire).
template <uint32_t Number, Kind FieldKind, auto Member>
struct Field {
  // Number, kind and member pointer are part of the type, so code that walks a table can branch on
  // them with `if constexpr` and handle members of different C++ types in one walk.
  static constexpr uint32_t NUMBER = Number;
  static constexpr Kind KIND = FieldKind;
  // A pointer to member, applied as `message.*MEMBER`; the same entry serves for reading a const
  // message and for filling a mutable one.
  static constexpr auto MEMBER = Member;
  std::string_view name;
};

// One member of a oneof: variant index `Index` travels as field `Number`.
template <size_t Index, uint32_t Number, Kind MemberKind>
struct Choice {
  // Written out by hand, and it must agree with the order of the variant's alternatives. Numbering
  // starts at 1, because index 0 means that nothing is set and has no field number.
  static constexpr size_t INDEX = Index;
  static constexpr uint32_t NUMBER = Number;
  static constexpr Kind KIND = MemberKind;
  std::string_view name;
};

// A `std::variant` member whose index 0 is "none set" and whose other indexes are `Choices`.
template <auto Member, typename... Choices>
struct Oneof {
  static constexpr auto MEMBER = Member;
  // Each Choice pairs an index with a number, so a search through this tuple works both ways: from
  // the active index to the field number, or from a field number to the index to fill.
  std::tuple<Choices...> choices;
};

// An empty type for messages without a oneof, so that `ONEOF` can be named on every table and the
// question is settled by its type.
struct NoOneof {};

// The tables declare `ONEOF` constexpr, which makes it const, so `decltype(Of<M>::ONEOF)` is
// `const NoOneof`. Without remove_cv_t that would differ from NoOneof and each message would seem
// to have a oneof. References are not stripped.
template <typename Oneof>
constexpr bool HAS_ONEOF = !std::is_same_v<std::remove_cv_t<Oneof>, NoOneof>;

// How a member holds its field: a list of values, or a nested message that may be absent.
template <typename T>
constexpr bool IS_VECTOR = false;
// Only an unqualified std::vector matches; a const or reference type gives false, so those must be
// stripped first. The element type plays no part: a std::vector<uint8_t> counts as a list too.
template <typename T>
constexpr bool IS_VECTOR<std::vector<T>> = true;
template <typename T>
constexpr bool IS_OPTIONAL = false;
// Looks at the outermost layer only: a vector of optionals is a vector here, not an optional.
template <typename T>
constexpr bool IS_OPTIONAL<std::optional<T>> = true;

// Declared but not defined, so asking for the table of a type without a specialisation stops the
// build instead of yielding an empty table.
template <typename Message>
struct Of;  // Of<M>::NAME, Of<M>::FIELDS (a tuple of Field), Of<M>::ONEOF (Oneof or NoOneof)

// `QEL_FIELD(M, 1, Uint64, value)` becomes `Field<1, Kind::Uint64, &M::value>{"value"}`. The text
// comes from the member's identifier, so renaming a member also changes its name in the table,
// while the field number stays as written. Nothing compares that number with the suffix of a name
// such as `text_3`; the two are kept equal by hand.
#define QEL_FIELD(M, number, kind, member) \
  Field<number, Kind::kind, &M::member> { #member }

template <>
struct Of<Uint64Message> {
  using M = Uint64Message;
  // Typed by hand, unlike the field names, so renaming the struct does not change this text.
  static constexpr std::string_view NAME = "Uint64Message";
  // std::tuple without arguments deduces its element types from the entries, here
  // `std::tuple<Field<1, Kind::Uint64, &M::value>>`. Adding an entry therefore changes the table's
  // type with no second place to edit.
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Uint64, value)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<StringMessage> {
  using M = StringMessage;
  static constexpr std::string_view NAME = "StringMessage";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Text, value)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<HeaderPair> {
  using M = HeaderPair;
  static constexpr std::string_view NAME = "HeaderPair";
  // Entries stand in ascending field number, and a walk from first to last visits them in this
  // order. Moving an entry keeps its number but changes when it is visited.
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Text, text_1), QEL_FIELD(M, 2, Text, text_2)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<RendezvousArm6> {
  using M = RendezvousArm6;
  static constexpr std::string_view NAME = "RendezvousArm6";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Text, text_1),
                                     QEL_FIELD(M, 2, Int32, int32_2)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<RendezvousArm7> {
  using M = RendezvousArm7;
  static constexpr std::string_view NAME = "RendezvousArm7";
  // The number is the macro's argument, not the position in the tuple, so a table that starts at 2
  // needs no placeholder for 1.
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 2, Bool, bool_2)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<PunchHoleRequest> {
  using M = PunchHoleRequest;
  static constexpr std::string_view NAME = "PunchHoleRequest";
  static constexpr std::tuple FIELDS{
      QEL_FIELD(M, 1, Text, text_1),   QEL_FIELD(M, 2, Int32, int32_2),
      QEL_FIELD(M, 3, Text, text_3),   QEL_FIELD(M, 4, Int32, int32_4),
      QEL_FIELD(M, 5, Text, text_5),   QEL_FIELD(M, 6, Text, text_6),
      QEL_FIELD(M, 7, Int32, int32_7), QEL_FIELD(M, 8, Bool, bool_8),
      QEL_FIELD(M, 9, Int32, int32_9), QEL_FIELD(M, 10, Bytes, bytes_10)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<PunchHole> {
  using M = PunchHole;
  static constexpr std::string_view NAME = "PunchHole";
  // Kind::Message says only that fields 8 and 9 hold a nested message; which one is found from the
  // declared type of the member.
  static constexpr std::tuple FIELDS{
      QEL_FIELD(M, 1, Bytes, bytes_1),    QEL_FIELD(M, 2, Text, text_2),
      QEL_FIELD(M, 3, Int32, int32_3),    QEL_FIELD(M, 4, Int32, int32_4),
      QEL_FIELD(M, 5, Bool, bool_5),      QEL_FIELD(M, 6, Int32, int32_6),
      QEL_FIELD(M, 7, Bytes, bytes_7),    QEL_FIELD(M, 8, Message, message_8),
      QEL_FIELD(M, 9, Message, message_9)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<PunchHoleSent> {
  using M = PunchHoleSent;
  static constexpr std::string_view NAME = "PunchHoleSent";
  static constexpr std::tuple FIELDS{
      QEL_FIELD(M, 1, Bytes, bytes_1), QEL_FIELD(M, 2, Text, text_2),
      QEL_FIELD(M, 3, Text, text_3),   QEL_FIELD(M, 4, Int32, int32_4),
      QEL_FIELD(M, 5, Text, text_5),   QEL_FIELD(M, 6, Int32, int32_6),
      QEL_FIELD(M, 7, Bytes, bytes_7)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<PunchHoleResponse> {
  using M = PunchHoleResponse;
  static constexpr std::string_view NAME = "PunchHoleResponse";
  // The jump from 4 to 7 is filled by the oneof below, which owns 5 and 6. A field number belongs
  // in one of the two places, never in both.
  static constexpr std::tuple FIELDS{
      QEL_FIELD(M, 1, Bytes, bytes_1),  QEL_FIELD(M, 2, Bytes, bytes_2),
      QEL_FIELD(M, 3, Int32, int32_3),  QEL_FIELD(M, 4, Text, text_4),
      QEL_FIELD(M, 7, Text, text_7),    QEL_FIELD(M, 8, Int32, int32_8),
      QEL_FIELD(M, 9, Bool, bool_9),    QEL_FIELD(M, 10, Int32, int32_10),
      QEL_FIELD(M, 11, Bytes, bytes_11)};
  // Variant index 1 travels as field 5 and index 2 as field 6, so `choice_5_6` must keep its
  // integer alternative before its bool. The outer braces build the Oneof, the next pair its
  // tuple, and each inner pair one Choice holding its name.
  static constexpr Oneof<&M::choice_5_6, Choice<1, 5, Kind::Int32>, Choice<2, 6, Kind::Bool>> ONEOF{
      {{"enum_5"}, {"bool_6"}}};
};

template <>
struct Of<FetchLocalAddr> {
  using M = FetchLocalAddr;
  static constexpr std::string_view NAME = "FetchLocalAddr";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Bytes, bytes_1), QEL_FIELD(M, 2, Text, text_2),
                                     QEL_FIELD(M, 3, Bytes, bytes_3),
                                     QEL_FIELD(M, 4, Message, message_4),
                                     QEL_FIELD(M, 5, Message, message_5)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<LocalAddr> {
  using M = LocalAddr;
  static constexpr std::string_view NAME = "LocalAddr";
  static constexpr std::tuple FIELDS{
      QEL_FIELD(M, 1, Bytes, bytes_1), QEL_FIELD(M, 2, Bytes, bytes_2),
      QEL_FIELD(M, 3, Text, text_3),   QEL_FIELD(M, 4, Text, text_4),
      QEL_FIELD(M, 5, Text, text_5),   QEL_FIELD(M, 6, Bytes, bytes_6)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<ConfigUpdate> {
  using M = ConfigUpdate;
  static constexpr std::string_view NAME = "ConfigUpdate";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Int32, serial),
                                     QEL_FIELD(M, 2, Text, rendezvous_servers)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<RegisterPk> {
  using M = RegisterPk;
  static constexpr std::string_view NAME = "RegisterPk";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Text, text_1), QEL_FIELD(M, 2, Bytes, bytes_2),
                                     QEL_FIELD(M, 3, Bytes, bytes_3), QEL_FIELD(M, 4, Text, text_4),
                                     QEL_FIELD(M, 5, Bool, bool_5)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<RendezvousArm16> {
  using M = RendezvousArm16;
  static constexpr std::string_view NAME = "RendezvousArm16";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Int32, enum_1),
                                     QEL_FIELD(M, 2, Int32, int32_2)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<RendezvousArm17> {
  using M = RendezvousArm17;
  static constexpr std::string_view NAME = "RendezvousArm17";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Text, text_1)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<RequestRelay> {
  using M = RequestRelay;
  static constexpr std::string_view NAME = "RequestRelay";
  static constexpr std::tuple FIELDS{
      QEL_FIELD(M, 1, Text, text_1),       QEL_FIELD(M, 2, Text, text_2),
      QEL_FIELD(M, 3, Bytes, bytes_3),     QEL_FIELD(M, 4, Text, text_4),
      QEL_FIELD(M, 5, Bool, bool_5),       QEL_FIELD(M, 6, Text, text_6),
      QEL_FIELD(M, 7, Int32, int32_7),     QEL_FIELD(M, 8, Text, text_8),
      QEL_FIELD(M, 9, Message, message_9), QEL_FIELD(M, 10, Message, message_10)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<RelayResponse> {
  using M = RelayResponse;
  static constexpr std::string_view NAME = "RelayResponse";
  // Numbers 4 and 5 are left to the oneof below, while 8 is in neither place.
  static constexpr std::tuple FIELDS{
      QEL_FIELD(M, 1, Bytes, bytes_1),   QEL_FIELD(M, 2, Text, text_2),
      QEL_FIELD(M, 3, Text, text_3),     QEL_FIELD(M, 6, Text, text_6),
      QEL_FIELD(M, 7, Text, text_7),     QEL_FIELD(M, 9, Int32, int32_9),
      QEL_FIELD(M, 10, Bytes, bytes_10), QEL_FIELD(M, 11, Int32, int32_11)};
  // Both alternatives are length-delimited, so only the field number tells them apart on the wire:
  // text has tag 4 << 3 | 2 = 34, bytes has 5 << 3 | 2 = 42.
  static constexpr Oneof<&M::choice_4_5, Choice<1, 4, Kind::Text>, Choice<2, 5, Kind::Bytes>> ONEOF{
      {{"text_4"}, {"bytes_5"}}};
};

template <>
struct Of<TestNatRequest> {
  using M = TestNatRequest;
  static constexpr std::string_view NAME = "TestNatRequest";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Int32, serial)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<TestNatResponse> {
  using M = TestNatResponse;
  static constexpr std::string_view NAME = "TestNatResponse";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Int32, port),
                                     QEL_FIELD(M, 2, Message, config_update)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<PeerDiscovery> {
  using M = PeerDiscovery;
  static constexpr std::string_view NAME = "PeerDiscovery";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Text, text_1), QEL_FIELD(M, 2, Text, text_2),
                                     QEL_FIELD(M, 3, Text, text_3), QEL_FIELD(M, 4, Text, text_4),
                                     QEL_FIELD(M, 5, Text, text_5), QEL_FIELD(M, 6, Text, text_6),
                                     QEL_FIELD(M, 7, Text, text_7)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<RendezvousArm23> {
  using M = RendezvousArm23;
  static constexpr std::string_view NAME = "RendezvousArm23";
  // Both entries have the same form; whether a member is a list is decided by its C++ type through
  // IS_VECTOR, and the kind given here is that of a single element.
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Text, text_1), QEL_FIELD(M, 2, Text, texts_2)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<RendezvousArm24> {
  using M = RendezvousArm24;
  static constexpr std::string_view NAME = "RendezvousArm24";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Bytes, bytes_1)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<RendezvousKeyExchange> {
  using M = RendezvousKeyExchange;
  static constexpr std::string_view NAME = "RendezvousKeyExchange";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Bytes, bytes_list_1)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<RendezvousArm26> {
  using M = RendezvousArm26;
  static constexpr std::string_view NAME = "RendezvousArm26";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Text, text_1)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<HttpProxyRequest> {
  using M = HttpProxyRequest;
  static constexpr std::string_view NAME = "HttpProxyRequest";
  static constexpr std::tuple FIELDS{QEL_FIELD(M, 1, Text, text_1), QEL_FIELD(M, 2, Text, text_2),
                                     QEL_FIELD(M, 3, Message, headers_3),
                                     QEL_FIELD(M, 4, Bytes, bytes_4)};
  static constexpr NoOneof ONEOF{};
};

template <>
struct Of<HttpProxyResponse> {
  using M = HttpProxyResponse;
  static constexpr std::string_view NAME = "HttpProxyResponse";
  static constexpr std::tuple FIELDS{
      QEL_FIELD(M, 1, Int32, int32_1), QEL_FIELD(M, 2, Message, headers_2),
      QEL_FIELD(M, 3, Bytes, bytes_3), QEL_FIELD(M, 4, Text, text_4)};
  static constexpr NoOneof ONEOF{};
};

#undef QEL_FIELD

template <>
struct Of<RendezvousMessage> {
  using M = RendezvousMessage;
  static constexpr std::string_view NAME = "RendezvousMessage";
  // Empty because everything this message carries sits in its oneof; a walk over the empty tuple
  // does nothing.
  static constexpr std::tuple<> FIELDS{};
  // The field number is the variant index plus 5 throughout: index 1 is field 6, index 11 is field
  // 16, index 23 is field 28. Names pair with choices by position, so the eleventh,
  // `rendezvous_arm16`, goes with field 16. A missing name does not compile, but two swapped names
  // do. A new alternative needs its place in the variant, its Choice and its name to agree. From
  // field 16 on the tag takes two bytes, as 16 << 3 | 2 = 130 is beyond one varint byte.
  static constexpr Oneof<
      &M::alternative, Choice<1, 6, Kind::Message>, Choice<2, 7, Kind::Message>,
      Choice<3, 8, Kind::Message>, Choice<4, 9, Kind::Message>, Choice<5, 10, Kind::Message>,
      Choice<6, 11, Kind::Message>, Choice<7, 12, Kind::Message>, Choice<8, 13, Kind::Message>,
      Choice<9, 14, Kind::Message>, Choice<10, 15, Kind::Message>, Choice<11, 16, Kind::Message>,
      Choice<12, 17, Kind::Message>, Choice<13, 18, Kind::Message>, Choice<14, 19, Kind::Message>,
      Choice<15, 20, Kind::Message>, Choice<16, 21, Kind::Message>, Choice<17, 22, Kind::Message>,
      Choice<18, 23, Kind::Message>, Choice<19, 24, Kind::Message>, Choice<20, 25, Kind::Message>,
      Choice<21, 26, Kind::Message>, Choice<22, 27, Kind::Message>, Choice<23, 28, Kind::Message>>
      ONEOF{{{"rendezvous_arm6"},    {"rendezvous_arm7"},    {"punch_hole_request"},
             {"punch_hole"},         {"punch_hole_sent"},    {"punch_hole_response"},
             {"fetch_local_addr"},   {"local_addr"},         {"config_update"},
             {"register_pk"},        {"rendezvous_arm16"},   {"rendezvous_arm17"},
             {"request_relay"},      {"relay_response"},     {"test_nat_request"},
             {"test_nat_response"},  {"peer_discovery"},     {"rendezvous_arm23"},
             {"rendezvous_arm24"},   {"key_exchange"},       {"rendezvous_arm26"},
             {"http_proxy_request"}, {"http_proxy_response"}}};
};

}  // namespace qel_common::protos::rendezvous::schema
