/*
 * Pins the JSON text of the configuration records and of the channel messages that carry them. Two
 * builders and two hand-written texts describe the same values, so writing and reading are each
 * held against fixed bytes and not merely against one another. The cases then move from values
 * that are repaired or skipped, through records that are refused, to whole messages, where one bad
 * record makes the frame unreadable.
 */
#include "src/ipc/json/config_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "libs/qel_common/src/config/testing/printers.h"
#include "libs/qel_common/src/json/testing/json_text.h"
#include "src/ipc/messages/data_json.h"
#include "src/ipc/messages/testing/message_json.h"

namespace qel_common::config {
namespace {

using json::testing::read_json;
using json::testing::write_json;
using SyncPair = std::optional<std::pair<Config, Config2>>;

const std::string FULL_CONFIG_JSON =
    R"({"id":"123456789","enc_id":"00enc","password":"pw\"\u0001","salt":"s",)"
    R"("key_pair":[[1,2,255],[0]],"key_confirmed":true,"keys_confirmed":{"a":true,"b":false}})";
// Must match `full_config2`. The last piece is an ordinary literal because \xc3\xa9 has to become
// two real bytes, the UTF-8 form of one letter that is written without an escape; a raw literal
// would keep the backslashes. The serial is the largest int32_t.
const std::string FULL_CONFIG2_JSON =
    R"({"rendezvous_server":"rs.example:21116","nat_type":-1,"serial":2147483647,)"
    R"("unlock_pin":"1234","trusted_devices":"00td",)"
    R"("socks":{"proxy":"socks5://h:1","username":"u","password":"p"},)"
    "\"options\":{\"allow-websocket\":\"Y\",\"k\":\"\xc3\xa9\"}}";

Config full_config() {
  Config c;
  c.id = "123456789";
  c.enc_id = "00enc";
  c.password = "pw\"\x01";
  c.salt = "s";
  c.key_pair = {{1, 2, 255}, {0}};
  c.key_confirmed = true;
  c.keys_confirmed = {{"a", true}, {"b", false}};
  return c;
}

Config2 full_config2() {
  Config2 c;
  c.rendezvous_server = "rs.example:21116";
  c.nat_type = -1;
  c.serial = 2147483647;
  c.unlock_pin = "1234";
  c.trusted_devices = "00td";
  c.socks = Socks5Server{"socks5://h:1", "u", "p"};
  c.options = {{"allow-websocket", "Y"}, {"k", "\xc3\xa9"}};
  return c;
}

TEST(ConfigJson, FullRecords_WriteInDeclaredOrderAndReadBack) {
  EXPECT_EQ(write_json(full_config()), FULL_CONFIG_JSON);
  EXPECT_EQ(write_json(full_config2()), FULL_CONFIG2_JSON);
  EXPECT_EQ(read_json<Config>(FULL_CONFIG_JSON).value(), full_config());
  EXPECT_EQ(read_json<Config2>(FULL_CONFIG2_JSON).value(), full_config2());
}

// An empty id is left out of the text, yet reading gives an equal record, as a missing member
// keeps its default.
TEST(ConfigJson, DefaultRecords_LeaveIdOutAndWriteEmptyForms) {
  EXPECT_EQ(write_json(Config{}),
            R"({"enc_id":"","password":"","salt":"","key_pair":[[],[]],"key_confirmed":false,)"
            R"("keys_confirmed":{}})");
  EXPECT_EQ(write_json(Config2{}),
            R"({"rendezvous_server":"","nat_type":0,"serial":0,"unlock_pin":"",)"
            R"("trusted_devices":"","socks":null,"options":{}})");
  EXPECT_EQ(read_json<Config>(write_json(Config{})).value(), Config{});
  EXPECT_EQ(read_json<Config2>(write_json(Config2{})).value(), Config2{});
}

// Key halves are carried whatever their length; nothing here may assume 64 and 32 bytes.
TEST(ConfigJson, KeyPairOfAnyLength_RoundTrips) {
  Config c;
  c.key_pair = {std::vector<uint8_t>(3, 7), {}};
  EXPECT_EQ(read_json<Config>(write_json(c)).value().key_pair, c.key_pair);
  c.key_pair = {std::vector<uint8_t>(100, 1), std::vector<uint8_t>(1, 2)};
  EXPECT_EQ(read_json<Config>(write_json(c)).value().key_pair, c.key_pair);
}

TEST(ConfigJson, ArrayForm_FillsFieldsInOrderAndDefaultsTheRest) {
  Config id_only;
  id_only.id = "abc";
  EXPECT_EQ(read_json<Config>(R"(["abc"])").value(), id_only);
  EXPECT_EQ(read_json<Config>("[]").value(), Config{});

  // Seven elements fill the seven fields by position. The proxy setting inside is given as an
  // object with one member, so its other two texts stay empty; the two forms may be mixed at
  // different levels.
  Config2 c2 = read_json<Config2>(R"(["rs",3,4,"pin","td",{"proxy":"p"},{"x":"y"}])").value();
  EXPECT_EQ(c2.rendezvous_server, "rs");
  EXPECT_EQ(c2.nat_type, 3);
  EXPECT_EQ(c2.serial, 4);
  EXPECT_EQ(c2.unlock_pin, "pin");
  EXPECT_EQ(c2.trusted_devices, "td");
  EXPECT_EQ(c2.socks, (Socks5Server{"p", "", ""}));
  EXPECT_EQ(c2.options, (OptionMap{{"x", "y"}}));

  EXPECT_EQ(read_json<Socks5Server>(R"(["a","b","c"])").value(), (Socks5Server{"a", "b", "c"}));
}

TEST(ConfigJson, ScalarOfWrongType_GivesDefaultAndReadingGoesOn) {
  struct Case {
    std::string_view member;  // a Config2 member with a value of the wrong type
  };
  // 1.0 and 1e0 are whole in value but not written as integers, so they give 0. 2147483648 and
  // -2147483649 lie one step outside int32_t, and the 30-digit number does not fit 64 bits either.
  const Case cases[] = {
      {R"("rendezvous_server":5)"},
      {R"("rendezvous_server":true)"},
      {R"("rendezvous_server":null)"},
      {R"("nat_type":"7")"},
      {R"("nat_type":true)"},
      {R"("nat_type":null)"},
      {R"("nat_type":1.0)"},
      {R"("nat_type":1e0)"},
      {R"("nat_type":2147483648)"},
      {R"("nat_type":-2147483649)"},
      {R"("nat_type":123456789012345678901234567890)"},
      {R"("options":"x")"},
      {R"("options":7)"},
      {R"("options":null)"},
      {R"("options":false)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    std::string text = "{";
    text += c.member;
    // Good members follow the bad one, so a reader that stopped in the wrong place would lose them
    // or fail.
    text += R"(,"serial":9,"unlock_pin":"p"})";
    Config2 record = read_json<Config2>(text).value();
    // The checks run for every case, so they also show that a bad value in one field leaves the
    // others at their defaults.
    EXPECT_EQ(record.rendezvous_server, "");
    EXPECT_EQ(record.nat_type, 0);
    EXPECT_TRUE(record.options.empty());
    EXPECT_EQ(record.serial, 9);
    EXPECT_EQ(record.unlock_pin, "p");
  }

  const std::string_view config_cases[] = {
      R"("password":5)",         R"("key_confirmed":1)",     R"("key_confirmed":"true")",
      R"("key_confirmed":null)", R"("key_pair":"ab")",       R"("key_pair":null)",
      R"("key_pair":3)",         R"("keys_confirmed":true)", R"("keys_confirmed":"x")",
  };
  for (std::string_view member : config_cases) {
    SCOPED_TRACE(member);
    std::string text = "{";
    text += member;
    text += R"(,"salt":"s"})";
    Config record = read_json<Config>(text).value();
    // Comparing the whole record shows that the repair touched no other field. Note that a scalar
    // in place of the key pair or the map is repaired too, unlike a container of the wrong shape.
    Config expected;
    expected.salt = "s";
    EXPECT_EQ(record, expected);
  }
}

// Names match by exact case. Were "Serial" taken for "serial", it would be a second value for the
// same field and the record would be refused.
TEST(ConfigJson, UnknownMember_IsSkippedWhateverItHolds) {
  Config2 record =
      read_json<Config2>(R"({"x":[1,{"a":[null]}],"serial":2,"Serial":"no","y":"z"})").value();
  EXPECT_EQ(record.serial, 2);
}

TEST(ConfigJson, Options_InAnyOrder_AreSortedAndARepeatedKeyKeepsItsLastValue) {
  struct Case {
    const char* options;
    OptionMap expected;
  };
  const Case cases[] = {
      {R"({"a":"1","a":"2"})", {{"a", "2"}}},
      {R"({"b":"1","a":"2","c":"3","b":"4"})", {{"a", "2"}, {"b", "4"}, {"c", "3"}}},
      // Both texts of an entry decoded from escapes: the name must be kept before the value
      // is decoded.
      {R"({"k\u0031":"v\u0031","k\u0030":"v\u0030"})", {{"k0", "v0"}, {"k1", "v1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Config2 record = read_json<Config2>(std::string(R"({"options":)") + c.options + "}").value();
    EXPECT_EQ(record.options, c.expected);
  }
}

// An empty object or array is a setting with three empty texts, which differs from having no
// setting. In the last case the wrong scalar sits inside the proxy record, where the usual repair
// applies to its text.
TEST(ConfigJson, Socks_ObjectOrArrayIsASettingAndNullIsNone) {
  EXPECT_EQ(read_json<Config2>(R"({"socks":{}})").value().socks, Socks5Server{});
  EXPECT_EQ(read_json<Config2>(R"({"socks":[]})").value().socks, Socks5Server{});
  EXPECT_EQ(read_json<Config2>(R"({"socks":null})").value().socks, std::nullopt);
  EXPECT_EQ(read_json<Config2>(R"({"socks":{"password":1}})").value().socks, Socks5Server{});
}

// The open cases (a container where a scalar belongs, a wrong-shaped key pair or map) refuse
// the whole record: a default there would wipe stored data when the record is saved.
TEST(ConfigJson, MalformedRecord_IsRefused) {
  // The array has an eighth element where the record has seven fields. 256 and -1 lie just outside
  // a byte. Repairs stop at the field itself: 1.0 as a key byte or 1 as a flag in the map is
  // refused, while the same kind of mistake directly in a number or flag field gives the default.
  const std::string_view config_cases[] = {
      R"("string")",
      "5",
      "null",
      R"({"id":"a","id":"b"})",
      R"(["","","","",[[],[]],false,{},"extra"])",
      R"({"password":[]})",
      R"({"password":{}})",
      R"({"key_confirmed":[]})",
      R"({"key_pair":{}})",
      R"({"key_pair":[[],[],[]]})",
      R"({"key_pair":[[]]})",
      R"({"key_pair":[[256],[]]})",
      R"({"key_pair":[[-1],[]]})",
      R"({"key_pair":["ab",[]]})",
      R"({"key_pair":[[1.0],[]]})",
      R"({"keys_confirmed":[]})",
      R"({"keys_confirmed":{"a":"true"}})",
      R"({"keys_confirmed":{"a":1}})",
  };
  for (std::string_view text : config_cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_json<Config>(text).has_value());
  }
  // A scalar for "socks" is refused because null already means no setting. "options" given twice
  // fails as a repeated field, although a repeated key inside it is accepted. The last array is
  // again one element too long.
  const std::string_view config2_cases[] = {
      R"({"socks":5})",
      R"({"socks":"socks5://h"})",
      R"({"socks":true})",
      R"({"socks":{"proxy":[]}})",
      R"({"options":{},"options":{}})",
      R"({"options":[]})",
      R"({"options":{"a":1}})",
      R"({"options":{"a":null}})",
      R"({"nat_type":[1]})",
      R"({"serial":{}})",
      R"(["",0,0,"","",null,{},1])",
  };
  for (std::string_view text : config2_cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_json<Config2>(text).has_value());
  }
}

TEST(ConfigJson, SyncConfigPair_NeedsExactlyTwoRecords) {
  // Two empty objects are still a pair, of default records, whereas null is no pair at all; the
  // scalars below are refused, since the pair has no default repair.
  SyncPair defaults = read_json<SyncPair>("[{},{}]").value();
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->first, Config{});
  EXPECT_EQ(defaults->second, Config2{});
  EXPECT_EQ(read_json<SyncPair>("null").value(), std::nullopt);
  for (std::string_view text : {"[]", "[{}]", "[{},{},{}]", "{}", R"("x")", "1", "true"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_json<SyncPair>(text).has_value());
  }
}

namespace data = libtessavar::ipc::data;
using libtessavar::ipc::Data;
using libtessavar::ipc::read_data;
using libtessavar::ipc::to_json;

// The fetch (request and reply) and the replace (request and confirmation) of the whole stored
// configuration, byte for byte in both directions.
TEST(ConfigJson, SyncConfigMessages_ExactBytesBothWays) {
  // Built from the record texts above, so a record must have the same bytes inside a message as it
  // has alone.
  const std::string with_records =
      R"({"t":"SyncConfig","c":[)" + FULL_CONFIG_JSON + "," + FULL_CONFIG2_JSON + "]}";
  libtessavar::ipc::testing::expect_writes_and_reads_back(
      data::SyncConfig{std::pair(full_config(), full_config2())}, with_records);

  EXPECT_EQ(to_json(data::SyncConfig{}), R"({"t":"SyncConfig","c":null})");
  // Writing gives the first form checked above, while reading also accepts a request without "c"
  // and the array form with the kind first.
  for (std::string_view request :
       {R"({"t":"SyncConfig"})", R"({"t":"SyncConfig","c":null})", R"(["SyncConfig",null])"}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(read_data(request).value(), Data(data::SyncConfig{}));
  }
  Config id_only;
  id_only.id = "id";
  // The content comes before the kind here, so it cannot be interpreted when it is first met. It
  // also mixes a record in array form with one in object form.
  EXPECT_EQ(read_data(R"({"c":[["id"],{}],"t":"SyncConfig"})").value(),
            Data(data::SyncConfig{std::pair(id_only, Config2{})}));
}

TEST(ConfigJson, SocksMessages_WriteAndRead) {
  struct Case {
    Data message;
    std::string_view json;
  } cases[] = {
      {data::Socks{}, R"({"t":"Socks","c":null})"},
      {data::Socks{Socks5Server{"h:1", "u", "p\\"}},
       R"({"t":"Socks","c":{"proxy":"h:1","username":"u","password":"p\\"}})"},
      {data::SocksWs{}, R"({"t":"SocksWs","c":null})"},
      {data::SocksWs{std::pair(std::nullopt, "Y")}, R"({"t":"SocksWs","c":[null,"Y"]})"},
      {data::SocksWs{std::pair(Socks5Server{"h", "", ""}, "")},
       R"({"t":"SocksWs","c":[{"proxy":"h","username":"","password":""},""]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    libtessavar::ipc::testing::expect_writes_and_reads_back(c.message, c.json);
  }
  // A message without "c" reads the same as one with null.
  EXPECT_EQ(read_data(R"({"t":"Socks"})").value(), Data(data::Socks{}));
  EXPECT_EQ(read_data(R"({"t":"SocksWs"})").value(), Data(data::SocksWs{}));
}

TEST(ConfigJson, MalformedContent_MakesTheWholeFrameUnreadable) {
  // In the second payload the first "options" is an unknown member of `Config` and is skipped; the
  // repeated one in the second record causes the refusal. The text of a `SocksWs` pair gets no
  // repair, so 5 or null in its place fails, as does a scalar for the proxy setting.
  for (std::string_view payload : {
           R"({"t":"SyncConfig","c":[{},{"socks":1}]})",
           R"({"t":"SyncConfig","c":[{"options":{}},{"options":{},"options":{}}]})",
           R"({"t":"SyncConfig","c":{}})",
           R"({"t":"SyncConfig","c":[{}]})",
           R"({"t":"Socks","c":"socks5://h"})",
           R"({"t":"Socks","c":5})",
           R"({"t":"SocksWs","c":[null]})",
           R"({"t":"SocksWs","c":[null,"Y",1]})",
           R"({"t":"SocksWs","c":[null,5]})",
           R"({"t":"SocksWs","c":[null,null]})",
           R"({"t":"SocksWs","c":[5,"Y"]})",
           R"({"t":"SocksWs","c":"Y"})",
       }) {
    SCOPED_TRACE(payload);
    EXPECT_FALSE(read_data(payload).has_value());
  }
}

}  // namespace
}  // namespace qel_common::config
