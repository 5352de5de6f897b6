#include "libs/qel_common/src/protos/rendezvous/codec.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "libs/qel_common/src/hex.h"

namespace qel_common::protos::rendezvous {
namespace {

// A bad literal records a failure without leaving the function, since the fatal gtest macros need
// a void return, and the caller goes on with an empty frame.
std::vector<uint8_t> bytes_of(std::string_view hex_text) {
  auto bytes = hex::decode(hex_text);
  if (!bytes) ADD_FAILURE() << "bad hex in test: " << hex_text;
  return bytes.value_or(std::vector<uint8_t>{});
}

// The span points into the temporary string from serialize, which lives until the whole expression
// ends, so encode reads it in time.
std::string hex_of(const RendezvousMessage& message) {
  return hex::encode(frame_bytes(serialize(message)));
}

RendezvousMessage holding(RendezvousAlternative alternative) {
  RendezvousMessage message;
  message.alternative = std::move(alternative);
  return message;
}

TestNatRequest nat_request(int32_t serial) {
  TestNatRequest request;
  request.serial = serial;
  return request;
}

ConfigUpdate config_update(int32_t serial, std::vector<std::string> servers) {
  ConfigUpdate update;
  update.serial = serial;
  update.rendezvous_servers = std::move(servers);
  return update;
}

TestNatResponse nat_response(int32_t port, std::optional<ConfigUpdate> update) {
  TestNatResponse response;
  response.port = port;
  response.config_update = std::move(update);
  return response;
}

// One case for both directions: the message to write, and the hex that must come out and read back
// as an equal message.
struct Vector {
  const char* what;
  RendezvousMessage message;
  const char* hex;
};

// Messages whose bytes are fixed both ways: written exactly so, and read back as the same value.
std::vector<Vector> exact_vectors() {
  // Field 11 is set as well, so that the bytes show the order: 5a017a (field 11) comes before 3000
  // (field 6), although 6 is the lower number.
  PunchHoleResponse false_choice;
  false_choice.bytes_11 = "z";
  false_choice.choice_5_6.emplace<2>(false);
  PunchHoleResponse enum_zero_choice;
  enum_zero_choice.choice_5_6.emplace<1>(0);
  RelayResponse text_choice;
  text_choice.int32_11 = 1;
  // Both members of this variant are std::string, so the index and not the type must say which
  // field is meant: 1 is field 4, 2 is field 5.
  text_choice.choice_4_5.emplace<1>("x");
  RelayResponse empty_bytes_choice;
  empty_bytes_choice.choice_4_5.emplace<2>();
  PunchHoleRequest true_bool;
  true_bool.bool_8 = true;
  PunchHole largest_uint64;
  largest_uint64.message_8.emplace().value = UINT64_MAX;
  HttpProxyResponse headers;
  // The first pair stays empty and must still be written, as 1200, or the reader would get one
  // header instead of two.
  headers.headers_2.resize(2);
  headers.headers_2[1].text_2 = "v";
  RendezvousKeyExchange keys;
  // The length is given because a string built from the bare literal would end at its leading zero
  // byte.
  keys.bytes_list_1 = {"", std::string("\x00\xff", 2)};
  // Serial 300 as an example: the tag is 20 * 8 + 2 = 162, written a201; the length is 03; then
  // comes 08 for field 1 and ac02, because 300 = 2 * 128 + 44 and the low seven bits go first with
  // the continuation bit set.
  return {
      {"no alternative", RendezvousMessage{}, ""},
      {"serial 0: an empty alternative is still written", holding(nat_request(0)), "a20100"},
      {"serial 5", holding(nat_request(5)), "a201020805"},
      {"serial 300", holding(nat_request(300)), "a2010308ac02"},
      {"serial -1 takes ten bytes", holding(nat_request(-1)), "a2010b08ffffffffffffffffff01"},
      {"smallest int32", holding(nat_request(INT32_MIN)), "a2010b0880808080f8ffffffff01"},
      {"port and config update", holding(nat_response(21116, config_update(3, {"a", "b"}))),
       "aa010e08fca401120808031201611201 62"},
      {"present empty config update", holding(nat_response(0, ConfigUpdate{})), "aa01021200"},
      {"empty server text", holding(config_update(0, {""})), "72021200"},
      {"false bool chosen in a oneof, after field 11", holding(false_choice), "5a055a017a3000"},
      {"enum 0 chosen in a oneof", holding(enum_zero_choice), "5a022800"},
      {"text chosen in a oneof, after field 11", holding(text_choice), "9a01055801220178"},
      {"empty bytes chosen in a oneof", holding(empty_bytes_choice), "9a01022a00"},
      {"true bool", holding(true_bool), "42024001"},
      {"largest uint64 in a nested message", holding(largest_uint64),
       "4a0d420b08ffffffffffffffffff01"},
      {"repeated messages, an empty one included", holding(headers), "e20107 1200 1203120176"},
      {"repeated bytes, an empty one included", holding(keys), "ca01060a000a0200ff"},
  };
}

TEST(RendezvousCodec, ExactVectors_WriteAndReadByteForByte) {
  for (const auto& vector : exact_vectors()) {
    SCOPED_TRACE(vector.what);
    std::string expected(vector.hex);
    // Spaces in the table only group the bytes for the eye; the encoder's hex has none.
    std::erase(expected, ' ');
    EXPECT_EQ(hex_of(vector.message), expected);
    const auto read = parse(bytes_of(expected));
    ASSERT_TRUE(read) << read.error().message();
    // Equality covers the unknown fields too, so a known field that was read as unknown would fail
    // here even if it were written back alike.
    EXPECT_EQ(*read, vector.message);
  }
}

// Each alternative, empty, is its tag, then length 0.
template <size_t... I>
std::vector<RendezvousMessage> every_alternative(std::index_sequence<I...>) {
  std::vector<RendezvousMessage> messages(sizeof...(I));
  (messages[I].alternative.template emplace<I + 1>(), ...);
  return messages;
}

TEST(RendezvousCodec, EveryAlternative_TravelsUnderItsFieldNumber) {
  // Each tag is the field number times 8 plus wire type 2: field 6 gives 50, or 32 in hex. From
  // field 16 on the value passes 127 and takes two bytes: 130 becomes 8201.
  const char* const TAGS[] = {"32",   "3a",   "42",   "4a",   "52",   "5a",   "62",   "6a",
                              "72",   "7a",   "8201", "8a01", "9201", "9a01", "a201", "aa01",
                              "b201", "ba01", "c201", "ca01", "d201", "da01", "e201"};
  const auto messages =
      every_alternative(std::make_index_sequence<std::variant_size_v<RendezvousAlternative> - 1>());
  // Stops the test before the loop can index past the table when an alternative is added without
  // its tag.
  ASSERT_EQ(messages.size(), std::size(TAGS));
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(TAGS[i]);
    EXPECT_EQ(hex_of(messages[i]), std::string(TAGS[i]) + "00");
  }
}

// A frame and what the writer makes of it after reading; the two are the same text where reading
// must change nothing.
struct Reading {
  const char* what;
  const char* input;
  const char* written_back;
};

// Frames whose reading the rules decide; checked through what the writer gives back.
TEST(RendezvousCodec, ReadingRules_DecideWhatIsWrittenBack) {
  const Reading READINGS[] = {
      {"the last alternative wins", "aa01020807 ca0100", "ca0100"},
      {"a second alternative 21 replaces the first, not merged", "aa0104120208 09 aa01020807",
       "aa01020807"},
      {"a later nested message replaces the earlier", "aa0108 12020809 12021200",
       "aa0104 12021200"},
      {"a later scalar replaces the earlier", "a2010408010802", "a201020802"},
      {"repeated fields append", "7206 120161 120162", "7206 120161 120162"},
      {"an unknown field comes back after the known ones", "aa0104 1805 0801", "aa0104 0801 1805"},
      {"an unknown number's 32-bit value comes back before its varint", "a20107 3805 3d01000000",
       "a20107 3d01000000 3805"},
      {"the ten-byte form of -1 reads as -1", "a2010b08ffffffffffffffffff01",
       "a2010b08ffffffffffffffffff01"},
      {"a known number with another wire type is kept as unknown", "a20103 0a0141",
       "a20103 0a0141"},
      {"a group is skipped", "a20104 1b0801 1c", "a20100"},
      {"nested groups and what they hold are skipped", "a2010a 1b 0801 23 0a00 24 1c 0805",
       "a201020805"},
      {"a frame of unknown fields only has no alternative", "0801", "0801"},
      {"unknown fields beside the alternative are kept", "a20100 1d02000000", "a20100 1d02000000"},
      {"a bool reads any varint as true", "3a03 10ff01", "3a02 1001"},
      {"an overlong varint is written back in its short form", "a20103 088100", "a201020801"},
      {"bits beyond the 64th are dropped", "4a0d 420b 08ffffffffffffffffff7f",
       "4a0d 420b 08ffffffffffffffffff01"},
      {"a text that is valid UTF-8", "8a0105 0a03e282ac", "8a0105 0a03e282ac"},
      {"an unknown number's values around a known field come back together",
       "aa0106 1805 0801 1807", "aa0106 0801 1805 1807"},
      {"an unknown number's values come back grouped by wire type, each in arrival order",
       "a20111 3805 3d01000000 3806 3a0141 3d02000000",
       "a20111 3d01000000 3d02000000 3805 3806 3a0141"},
  };
  for (const auto& reading : READINGS) {
    SCOPED_TRACE(reading.what);
    const auto read = parse(bytes_of(reading.input));
    ASSERT_TRUE(read) << read.error().message();
    std::string expected(reading.written_back);
    std::erase(expected, ' ');
    EXPECT_EQ(hex_of(*read), expected);
  }
}

// Tag 0a is field 1 with wire type 2, while serial is field 1 as a varint. The number alone does
// not make a match: serial keeps its default and the byte 41 is stored as an unknown field.
TEST(RendezvousCodec, FieldOfAnotherWireType_ReadsAsDefault) {
  const auto read = parse(bytes_of("a20103 0a0141"));
  ASSERT_TRUE(read);
  const auto* request = std::get_if<TestNatRequest>(&read->alternative);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->serial, 0);
  EXPECT_EQ(request->unknown_fields.at(1).length_delimited, std::vector<std::string>{"A"});
}

TEST(RendezvousCodec, UnknownFieldsOfSeveralNumbers_ComeBackEqual) {
  // The order between numbers is the writer's choice, so compare values, not bytes.
  const auto read = parse(bytes_of("a20100 2807 1d01000000 2001 0a00 2809"));
  ASSERT_TRUE(read);
  // The two values of field 5 stand apart in the frame, with fields 3, 4 and 1 between them, yet
  // are collected under one number in their order of arrival.
  EXPECT_EQ(read->unknown_fields.at(5).varint, (std::vector<uint64_t>{7, 9}));
  const auto again = parse(frame_bytes(serialize(*read)));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *read);
}

struct Comparison {
  const char* what;
  const char* first;
  const char* second;
  bool equal;
};

TEST(RendezvousCodec, UnknownFields_CompareByValueNotByArrival) {
  const Comparison COMPARISONS[] = {
      {"numbers arriving in another order", "2807 1d01000000", "1d01000000 2807", true},
      {"one frame in write order, the other not", "2807 1d01000000 2809", "1d01000000 2807 2809",
       true},
      {"one number's values in another order", "2807 2809", "2809 2807", false},
      {"another value, both out of write order", "2807 1d01000000", "2807 1d02000000", false},
      {"another number of the same size", "2807", "3007", false},
  };
  for (const auto& comparison : COMPARISONS) {
    SCOPED_TRACE(comparison.what);
    const auto first = parse(bytes_of(comparison.first));
    const auto second = parse(bytes_of(comparison.second));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first == *second, comparison.equal);
  }
}

// The error text here leaves out the prefix that all these errors share; the loop below puts it in
// front.
struct Failure {
  const char* what;
  const char* input;
  const char* error;
};

TEST(RendezvousCodec, MalformedFrames_FailWithTheFault) {
  // Offsets count from the start of the whole frame, also inside nested messages. They point at
  // the start of the faulty tag, length or value, or at the end of the enclosing message when the
  // next tag is missing. In the first row bytes 0 to 3 are the outer tag, the length and 08, so
  // the bad varint begins at byte 4; it is 2^32 - 1, which is not the ten-byte form of -1.
  const Failure FAILURES[] = {
      {"int32 beyond its range", "a20106 08ffffffff0f",
       "varint 4294967295 outside the int32 range at byte 4"},
      {"invalid UTF-8 in a message the system does not use", "4a05 4a03 0a01ff",
       "text field is not valid UTF-8 at byte 5"},
      {"a varint over ten bytes", "08 ffffffffffffffffffff01",
       "varint longer than 10 bytes at byte 1"},
      {"a length beyond the input", "a20105 0801", "length 5 beyond the input at byte 2"},
      {"a huge length", "0a ffffffffffffffffff01",
       "length 18446744073709551615 beyond the input at byte 1"},
      {"a varint cut short", "a20101 08", "truncated input at byte 4"},
      {"a tag cut short", "80", "truncated input at byte 0"},
      {"a fixed32 cut short", "0d0102", "truncated input at byte 1"},
      {"a fixed64 cut short", "09 01020304050607", "truncated input at byte 1"},
      {"wire type 6", "0e", "invalid wire type 6 at byte 0"},
      {"wire type 7", "a20100 0f", "invalid wire type 7 at byte 3"},
      {"field number 0", "0000", "field number 0 at byte 0"},
      {"a tag wider than 32 bits", "8080808010 00", "tag 4294967296 wider than 32 bits at byte 0"},
      {"a stray end-group tag", "0c", "end-group tag of field 1 outside a group at byte 0"},
      {"a stray end-group tag in a nested message", "a20101 0c",
       "end-group tag of field 1 outside a group at byte 3"},
      {"a mismatched end-group tag", "0b 1b 14 1c 0c",
       "end-group tag of field 2 closes the group of field 3 at byte 2"},
      {"a group never closed", "0b 0801", "truncated input at byte 3"},
      {"a group that runs past its nested message", "a20101 0b 0c", "truncated input at byte 4"},
      {"wire type 7 inside a group", "0b 0f 0c", "invalid wire type 7 at byte 1"},
      {"a fault in a later alternative fails the whole frame", "a20100 aa0103 0801ff",
       "truncated input at byte 8"},
  };
  for (const auto& failure : FAILURES) {
    SCOPED_TRACE(failure.what);
    const auto read = parse(bytes_of(failure.input));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), std::string("rendezvous message: ") + failure.error);
  }
}

TEST(RendezvousCodec, EveryTruncation_OfAnExactVector_Fails) {
  for (const auto& vector : exact_vectors()) {
    SCOPED_TRACE(vector.what);
    // Kept in a variable because the spans below are views into it.
    const std::string whole = serialize(vector.message);
    // Size 0 is left out because an empty frame is a valid message with no alternative. Any other
    // cut must fail: each vector is a single outer field whose length covers all the rest, so the
    // cut falls in the tag, the length or the body.
    for (size_t size = 1; size < whole.size(); ++size) {
      SCOPED_TRACE(size);
      EXPECT_FALSE(parse(frame_bytes(whole).first(size)));
    }
  }
}

TEST(RendezvousCodec, DeeplyNestedGroups_AreSkippedWithoutRecursion) {
  // Deep enough that a reader calling itself once for each level would run out of stack.
  constexpr size_t DEPTH = 1'000'000;
  std::vector<uint8_t> frame;
  // Alternating numbers, two of them above 15 so that their tags take two bytes.
  const uint8_t STARTS[][2] = {{0x0b, 0}, {0x83, 0x02}};
  // An end tag is its start tag plus one. 0b is 1 * 8 + 3, field 1; 8302 is 3 + 2 * 128 = 259 = 32
  // * 8 + 3, field 32. The 0 in the one-byte rows is padding and is not copied.
  const uint8_t ENDS[][2] = {{0x0c, 0}, {0x84, 0x02}};
  for (size_t i = 0; i < DEPTH; ++i) {
    frame.insert(frame.end(), STARTS[i % 2], STARTS[i % 2] + (i % 2 ? 2 : 1));
  }
  // With all groups still open the frame is cut short at its very end; the same buffer is then
  // completed below.
  EXPECT_EQ(parse(frame).error().message(),
            fmt::format("rendezvous message: truncated input at byte {}", frame.size()));
  // Runs backwards because the innermost group closes first. The test comes before the decrement,
  // so the unsigned index stops at 0 without wrapping into the body.
  for (size_t i = DEPTH; i-- > 0;)
    frame.insert(frame.end(), ENDS[i % 2], ENDS[i % 2] + (i % 2 ? 2 : 1));
  const auto read = parse(frame);
  ASSERT_TRUE(read) << read.error().message();
  // Skipped groups leave nothing behind, not even unknown fields.
  EXPECT_EQ(*read, RendezvousMessage{});
}

}  // namespace
}  // namespace qel_common::protos::rendezvous
