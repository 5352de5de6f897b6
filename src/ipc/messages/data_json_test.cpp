/*
 * Pins the JSON form of `Data` from both sides: which payloads are read as which kind, and which
 * exact bytes are written. Tables cover the envelope and the content of single kinds, and further
 * tests cover required fields, repeated keys, byte strings and nesting depth. At the end a seeded
 * generator makes messages that must survive a round trip and agree with a second JSON library.
 * Kinds are compared by number, so reordering them breaks the tables.
 */
#include "src/ipc/messages/data_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "src/ipc/messages/testing/every_kind.h"
#include "src/ipc/messages/testing/message_json.h"

namespace libtessavar::ipc {
namespace {

using testing::kind_of;

// The number `kind_of` gives for a `Theme` payload, named because both tables below use it.
constexpr size_t THEME = 27;

// "t" holds the tag and "c" the content. The object form may leave "c" out where the content can
// be null, so `UserSid` without it is kind 8, but `ControllingSessionCount` without it is refused.
// The array form needs exactly two elements even then: `["Authorize",null]` is read and
// `["Authorize"]` is not. Numbers are held to the field's range, so 4294967295 fits `UserSid` and
// 4294967296 fails. Strings stand for bytes in `RemoveTrustedDevices` elements, but not in
// `RawMessage` or `ConfirmedKey`.
TEST(DataJson, Envelope_AcceptedAndRefusedForms) {
  struct Case {
    std::string payload;
    std::optional<size_t> kind;  // nullopt: no message
  } cases[] = {
      {R"({"t":"SyncConfig"})", 18},
      {R"({"t":"Theme"})", std::nullopt},
      {R"({"t":"Authorize","c":null})", 6},
      {R"(["Authorize",null])", 6},
      {R"({"t":"Authorize"})", 6},
      {R"({"t":"Authorize","c":{}})", std::nullopt},
      {R"({"t":"Authorize","c":0})", std::nullopt},
      {R"(["Authorize"])", std::nullopt},
      {R"(["Authorize",null,null])", std::nullopt},
      {R"([])", std::nullopt},
      {R"({"c":"dark","t":"Theme"})", THEME},
      {R"({"t":"Theme","x":[1,{}],"c":"dark"})", THEME},
      {R"({"x":[1,{}],"c":"dark","t":"Theme"})", THEME},
      {R"(["Theme","dark"])", THEME},
      {R"({"t":"Theme","c":"a","c":"b"})", std::nullopt},
      {R"({"t":"Theme","t":"Theme","c":"a"})", std::nullopt},
      {R"({"t":"theme","c":"a"})", std::nullopt},
      {R"({"c":"a"})", std::nullopt},
      {R"({"t":1,"c":"a"})", std::nullopt},
      {R"({"t":null})", std::nullopt},
      {R"({"\u0074":"Test"})", 17},
      {R"({"t":"\u0054est"})", 17},
      {R"({"t":"Te\ud800st"})", std::nullopt},
      {R"({"t":"Test"}{"t":"Test"})", std::nullopt},
      {"\xEF\xBB\xBF{\"t\":\"Test\"}", std::nullopt},
      {"", std::nullopt},
      {"\"Test\"", std::nullopt},
      {"null", std::nullopt},
      {"{\"t\":\"Test\",\"x\":\"\xFF\"}", std::nullopt},  // invalid UTF-8 in a skipped member
      {std::string(R"({"t":"Test"})") + '\0', std::nullopt},
      {" \r\n\t{\"t\":\"Test\"} \n", 17},
      {R"({"t":"Test","c":null})", 17},
      {R"({"t":"Test","c":[]})", std::nullopt},
      {R"({"t":"ClickTime","c":-5})", 4},
      {R"({"t":"ClickTime","c":1.5})", std::nullopt},
      {R"({"t":"ClickTime","c":"5"})", std::nullopt},
      {R"({"t":"UserSid","c":-1})", std::nullopt},
      {R"({"t":"UserSid","c":4294967295})", 8},
      {R"({"t":"UserSid","c":4294967296})", std::nullopt},
      {R"({"t":"UserSid"})", 8},
      {R"({"t":"ControllingSessionCount","c":18446744073709551615})", 55},
      {R"({"t":"ControllingSessionCount"})", std::nullopt},
      {R"({"t":"SwitchSidesUuid","c":["a","b"]})", std::nullopt},
      {R"({"t":"SwitchSidesUuid","c":["a","b",null]})", 33},
      {R"({"t":"SwitchSidesUuid","c":["a","b",true,1]})", std::nullopt},
      {R"({"t":"OnlineStatus","c":[-5,true]})", 9},
      {R"({"t":"OnlineStatus","c":[-5]})", std::nullopt},
      {R"({"t":"Config","c":["k",null]})", 10},
      {R"({"t":"Config","c":["k"]})", std::nullopt},
      {R"({"t":"RemoveTrustedDevices","c":[[1,2],"AB"]})", 52},
      {R"({"t":"RemoveTrustedDevices","c":[[256]]})", std::nullopt},
      {R"({"t":"RawMessage","c":"AB"})", std::nullopt},
      {R"({"t":"RawMessage","c":[0,255]})", 14},
      {R"({"t":"ConfirmedKey","c":["A",[1]]})", std::nullopt},
      {R"({"t":"ConfirmedKey","c":[[1],[2]]})", 13},
      {R"({"t":"ChatMessage","c":{"text":"hi"}})", 1},
      {R"({"t":"ChatMessage","c":["hi"]})", std::nullopt},
      {R"({"t":"ChatMessage","c":{}})", std::nullopt},
      {R"({"t":"SwitchPermission","c":{"enabled":true,"name":"x","y":[{}]}})", 2},
      {R"({"t":"SwitchPermission","c":{"name":"x","enabled":1}})", std::nullopt},
      {R"({"t":"Options","c":{"a":"1"}})", 11},
      {R"({"t":"Options","c":{"a":1}})", std::nullopt},
      {R"({"t":"VoiceCallResponse","c":0})", std::nullopt},
      {R"({"t":"ControlledPeers","c":["a","b"]})", 56},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    // Compares two optionals, so a refused payload must give nullopt and not merely some other
    // kind. EXPECT lets the remaining cases run after a mismatch, and the trace names the payload
    // that failed.
    EXPECT_EQ(kind_of(c.payload), c.kind);
  }
}

// The envelope reads in our writers' compact form and in any other: white space, members in
// either order, escapes in the tag, unknown members; the content is read strictly all the same.
TEST(DataJson, Envelope_ReadInAnyFormAndOrder) {
  // Valid JSON is not enough: the tag in `{"t":"Te\"st"}` is a well-formed string that names no
  // kind. The invalid UTF-8 cases show that a member nobody reads, here "y", is still checked, so
  // skipping must not bypass validation.
  struct Case {
    std::string payload;
    std::optional<size_t> kind;  // what the payload reads as; nullopt: no message
  } cases[] = {
      {R"({"t":"Test"})", 17},
      {R"({"t":"ChatMessage","c":{"text":"\u00e9 \u0022"}})", 1},
      {"{\"t\":\"ChatMessage\",\"c\":{\"text\":\"\xC3\xA9\"}}", 1},
      {R"({"t":"ChatMessage","c":{ "text" : "x" }})", 1},
      {R"({"t":"ChatMessage","c":{"text":"x","y":1}})", 1},
      {R"({"t":"Test"} )", 17},
      {R"( {"t":"Test"})", 17},
      {R"({"t":"Test","c":null})", 17},
      {R"({"c":"dark","t":"Theme"})", THEME},
      {R"({"t":"Theme","c":"dark","x":1})", THEME},
      {R"({"t":"\u0054est"})", 17},
      {R"({"t":"Te\"st"})", std::nullopt},
      {R"({"t":"Nope","c":1})", std::nullopt},
      {R"({"t":"Test"}})", std::nullopt},
      {R"({"t":"Test")", std::nullopt},
      {R"({"t":"Test)", std::nullopt},
      {R"({"t":"ChatMessage","c":{"text":1}})", std::nullopt},
      {R"({"t":"ChatMessage","c":{"text":"x"})", std::nullopt},
      {"{\"t\":\"ChatMessage\",\"c\":{\"text\":\"\xFF\"}}", std::nullopt},
      {"{\"t\":\"ChatMessage\",\"c\":{\"text\":\"x\",\"y\":\"\xFF\"}}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(kind_of(c.payload), c.kind);
  }
}

// The bare string "Test" is refused although it is the tag of a kind without content, since the
// tag must sit inside an object or array. Only part of the error text is matched, which leaves the
// words around it free to change.
TEST(DataJson, TopLevelNeitherObjectNorArray_NamesTheExpectedEnum) {
  auto message = read_data(R"("Test")");
  ASSERT_FALSE(message);
  EXPECT_NE(message.error().message().find("adjacently tagged enum Data"), std::string::npos);
}

// Builds the content of a `Login` with its members in declared order, leaving out the one named by
// `skip`. An empty `skip` leaves out nothing. The order matters because the full text is also
// compared with the writer's output.
std::string login_content(std::string_view skip) {
  static constexpr std::string_view MEMBERS[] = {R"("id":7)",
                                                 R"("is_file_transfer":false)",
                                                 R"("is_view_camera":false)",
                                                 R"("is_terminal":false)",
                                                 R"("peer_id":"p")",
                                                 R"("name":"n")",
                                                 R"("avatar":"")",
                                                 R"("authorized":true)",
                                                 R"("port_forward":"")",
                                                 R"("keyboard":true)",
                                                 R"("clipboard":true)",
                                                 R"("audio":true)",
                                                 R"("file":true)",
                                                 R"("file_transfer_enabled":true)",
                                                 R"("restart":true)",
                                                 R"("recording":false)",
                                                 R"("block_input":false)",
                                                 R"("privacy_mode":false)",
                                                 R"("from_switch":false)"};
  std::string content = "{";
  for (std::string_view member : MEMBERS) {
    // Each entry starts with a quote, so the comparison begins at index 1 and takes in the closing
    // quote of the name. That keeps "file" from matching "file_transfer_enabled", where the fifth
    // character is an underscore. With an empty `skip`, one letter is compared with a quote, which
    // matches no entry.
    if (member.substr(1, skip.size() + 1) == std::string(skip) + "\"") continue;
    // Tests for content after the brace instead of the loop position, so no stray comma appears
    // when "id", the first member, is the one left out.
    if (content.size() > 1) content += ",";
    content += member;
  }
  return content + "}";
}

TEST(DataJson, Login_EveryFieldRequiredAndExtraSkipped) {
  auto full = read_data(R"({"t":"Login","c":)" + login_content("") + "}");
  ASSERT_TRUE(full);
  const auto& login = std::get<data::Login>(*full);
  EXPECT_EQ(login.id, 7);
  EXPECT_EQ(login.name, "n");
  EXPECT_TRUE(login.file_transfer_enabled);
  for (std::string_view missing : {"id", "name", "from_switch", "file"}) {
    SCOPED_TRACE(missing);
    // Each pass drops one member of an otherwise accepted message, so the refusal can only come
    // from the missing field.
    EXPECT_FALSE(read_data(R"({"t":"Login","c":)" + login_content(missing) + "}"));
  }
  std::string extra = login_content("");
  // Position 1 is just after the opening brace, and the inserted text brings its own comma. The
  // unknown member therefore comes first, and the reader must skip a nested value before it meets
  // any known field.
  extra.insert(1, R"("extra":{"a":[1]},)");
  EXPECT_TRUE(read_data(R"({"t":"Login","c":)" + extra + "}"));
  EXPECT_FALSE(read_data(R"({"t":"Login","c":[7,false]})"));
  // Written back in declared order.
  EXPECT_EQ(to_json(*full), R"({"t":"Login","c":)" + login_content("") + "}");
}

// Repeats are allowed among the keys of a map's content, unlike the envelope's own "t" and "c",
// where a second one makes the message fail. Here "a" is first "1" and ends as "3".
TEST(DataJson, OptionsMap_LaterValueOfARepeatedKeyWins) {
  auto message = read_data(R"({"t":"Options","c":{"a":"1","b":"2","a":"3"}})");
  ASSERT_TRUE(message);
  EXPECT_EQ(std::get<data::Options>(*message).value,
            (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
}

TEST(DataJson, RemoveTrustedDevices_StringElementGivesItsUtf8Bytes) {
  auto message = read_data(R"({"t":"RemoveTrustedDevices","c":[[1,2],"A\u00e9"]})");
  ASSERT_TRUE(message);
  const auto& devices = std::get<data::RemoveTrustedDevices>(*message).value;
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].bytes, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(devices[1].bytes, (std::vector<uint8_t>{'A', 0xC3, 0xA9}));
}

// Repeats `open` the given number of times; the depth test uses it for closing brackets too. Zero
// or fewer levels give an empty string.
std::string nested(std::string_view open, int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  return text;
}

TEST(DataJson, Depth_ReadAndKeptContentToLevel127SkippedToAnyDepth) {
  // The outer object is level 1 and the chat message's content level 2; an unknown member of
  // the content reaches the given level. Kept content counts it, tag-first content skips it.
  auto chat_reaching = [](int levels, bool content_first) {
    // Two levels are already used by the enclosing objects, so 127 levels means 125 arrays and 128
    // means 126.
    std::string inner = nested("[", levels - 2) + nested("]", levels - 2);
    // "text" stands after the deep member, so the message is accepted only if the reader gets past
    // the nesting and carries on correctly behind it.
    std::string content = R"({"x":)" + inner + R"(,"text":"a"})";
    return content_first ? R"({"c":)" + content + R"(,"t":"ChatMessage"})"
                         : R"({"t":"ChatMessage","c":)" + content + "}";
  };
  EXPECT_TRUE(read_data(chat_reaching(127, true)));
  EXPECT_FALSE(read_data(chat_reaching(128, true)));
  EXPECT_TRUE(read_data(chat_reaching(1000, false)));
  // A skipped envelope member, at the top, a thousand levels deep.
  EXPECT_TRUE(read_data(R"({"t":"Test","x":)" + nested("[", 1000) + nested("]", 1000) + "}"));
}

// Shows the difference between a kind without content, where `Close` has no "c" at all, and an
// empty optional, where `SystemInfo` writes null. An empty map or byte list is still written as
// `{}` or `[]`. In the `Theme` case the control byte 0x01 and the quote are escaped, while 0x7f
// and the UTF-8 bytes go out unchanged. The smallest signed and largest unsigned 64-bit values
// must keep all their digits.
TEST(DataJson, Writer_ExactBytes) {
  const testing::WrittenCase cases[] = {
      {data::Close{}, R"({"t":"Close"})"},
      {data::SystemInfo{}, R"({"t":"SystemInfo","c":null})"},
      {data::VoiceCallResponse{true}, R"({"t":"VoiceCallResponse","c":true})"},
      {data::ClickTime{-5}, R"({"t":"ClickTime","c":-5})"},
      {data::MouseMoveTime{std::numeric_limits<int64_t>::min()},
       R"({"t":"MouseMoveTime","c":-9223372036854775808})"},
      {data::ChatMessage{"hi"}, R"({"t":"ChatMessage","c":{"text":"hi"}})"},
      {data::SwitchPermission{"x", true},
       R"({"t":"SwitchPermission","c":{"name":"x","enabled":true}})"},
      {data::OnlineStatus{{{-5, true}}}, R"({"t":"OnlineStatus","c":[-5,true]})"},
      {data::Config{{"k", std::nullopt}}, R"({"t":"Config","c":["k",null]})"},
      {data::Options{std::map<std::string, std::string>{}}, R"({"t":"Options","c":{}})"},
      {data::RawMessage{}, R"({"t":"RawMessage","c":[]})"},
      {data::ConfirmedKey{{{{1, 2}, {255}}}}, R"({"t":"ConfirmedKey","c":[[1,2],[255]]})"},
      {data::SwitchSidesUuid{{"a", "b", std::nullopt}},
       R"({"t":"SwitchSidesUuid","c":["a","b",null]})"},
      {data::RemoveTrustedDevices{{MessageBytes{{65, 66}}}},
       R"({"t":"RemoveTrustedDevices","c":[[65,66]]})"},
      {data::Theme{std::string("\x01\x7f\xc3\xa9\"", 5)},
       "{\"t\":\"Theme\",\"c\":\"\\u0001\x7f\xc3\xa9\\\"\"}"},
      {data::ControlledPeers{{"a", "b"}}, R"({"t":"ControlledPeers","c":["a","b"]})"},
      {data::VideoConnCount{18446744073709551615u},
       R"({"t":"VideoConnCount","c":18446744073709551615})"},
      {data::ControlPermissionsRemoteModify{false},
       R"({"t":"ControlPermissionsRemoteModify","c":false})"},
  };
  testing::expect_written_and_read_back(cases);
}

// Random values of the kinds whose content the message owns.
class RandomData {
 public:
  // The engine gives the same numbers for a seed everywhere, but the distributions may differ
  // between standard libraries, so a failing message is sure to come back only with the same
  // build.
  explicit RandomData(uint32_t seed) : rng_(seed) {}

  Data next() {
    // Gives 0 to 13: thirteen numbered cases, with 13 falling to the default. A new case needs a
    // larger argument here, or it is never chosen.
    switch (pick(14)) {
      case 0: {
        // Only six fields are varied; the others keep their defaults.
        data::Login login;
        login.id = number<int32_t>();
        login.peer_id = text();
        login.name = text();
        login.port_forward = text();
        login.audio = flag();
        login.from_switch = flag();
        return login;
      }
      case 1:
        return data::ChatMessage{text()};
      case 2:
        return data::SystemInfo{maybe(text())};
      case 3:
        return data::ClickTime{number<int64_t>()};
      case 4:
        return data::UserSid{maybe(number<uint32_t>())};
      case 5:
        // The value is always drawn, even when `maybe` then discards it. The order of the two
        // draws inside `std::pair(...)` is up to the compiler.
        return data::OnlineStatus{maybe(std::pair(number<int64_t>(), flag()))};
      case 6:
        return data::Config{{text(), maybe(text())}};
      case 7: {
        std::map<std::string, std::string> options;
        // Runs at most three times, and the map may end up smaller because short random keys can
        // repeat.
        for (size_t i = pick(4); i > 0; --i) options[text()] = text();
        return data::Options{maybe(options)};
      }
      case 8:
        return data::ConfirmedKey{maybe(std::pair(bytes(), bytes()))};
      case 9:
        return data::SwitchSidesUuid{{text(), text(), maybe(flag())}};
      case 10:
        return data::RemoveTrustedDevices{{MessageBytes{bytes()}, MessageBytes{bytes()}}};
      case 11:
        return data::ControlledPeers{{text(), text()}};
      case 12:
        return data::VideoConnCount{maybe(number<uint64_t>())};
      default:
        return data::Test{};
    }
  }

 private:
  // The distribution includes both ends, hence `n - 1`. `n` must be at least 1, since 0 would wrap
  // round to the largest `size_t`.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool flag() { return pick(2) == 1; }
  template <typename T>
  T number() {
    // Covers the whole range of `T`, both limits included. The standard does not allow 8-bit types
    // here, which is why `bytes` draws from `pick(256)` and casts.
    return std::uniform_int_distribution<T>(std::numeric_limits<T>::min(),
                                            std::numeric_limits<T>::max())(rng_);
  }
  template <typename T>
  std::optional<T> maybe(T value) {
    return flag() ? std::optional<T>(std::move(value)) : std::nullopt;
  }
  std::string text() {
    // Pieces that need care in JSON: quote, backslash, control characters, NUL, and UTF-8 of two
    // and four bytes. Each is a complete sequence, so any joining of them is valid UTF-8, which
    // the reader demands. NUL is built with a length because the literal "\0" would convert to an
    // empty string.
    static const std::string PIECES[] = {"a",    "\"",   "\\", "\n",       std::string(1, '\0'),
                                         "\x1f", "\x7f", "/",  "\xc3\xa9", "\xf0\x9f\x98\x80",
                                         " "};
    std::string out;
    // The count is drawn once, at the start of the loop, and gives zero to five pieces, so empty
    // strings are tested as well.
    for (size_t i = pick(6); i > 0; --i) out += PIECES[pick(std::size(PIECES))];
    return out;
  }
  std::vector<uint8_t> bytes() {
    std::vector<uint8_t> out(pick(5));
    for (auto& b : out) b = static_cast<uint8_t>(pick(256));
    return out;
  }

  std::mt19937 rng_;
};

// The round trip alone would miss a mistake that reader and writer share, so the text also goes
// through an independent parser.
TEST(DataJson, RandomMessages_RoundTripAndAreValidJson) {
  RandomData random(12345);
  for (int i = 0; i < 2000; ++i) {
    Data message = random.next();
    std::string text = to_json(message);
    SCOPED_TRACE(text);
    auto back = read_data(text);
    // Must stop the test on failure, because the next check dereferences `back`.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, message);
    // The ordered variant keeps members as they appear in the text; the plain `json` type would
    // sort them, and the comparison below would then fail for correct output. Invalid JSON makes
    // `parse` throw, which fails the test.
    auto oracle = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(oracle.begin().key(), "t");
    EXPECT_EQ(oracle.dump(), text) << "not compact, or keys out of order";
  }
}

}  // namespace
}  // namespace libtessavar::ipc
