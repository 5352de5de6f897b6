#include "src/ipc/dispatcher/handle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "libs/hostos/testing/fixed_command_line.h"
#include "libs/hostos/testing/simulated_platform.h"
#include "libs/lumbra/src/common/hwcodec/hwcodec_config.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/local_config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/config/rendezvous.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/config/temporary_password.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/config/trusted_devices.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/sleep.h"
#include "libs/qel_common/src/testing/run_coroutine.h"
#include "libs/qel_common/src/tls/tls.h"
#include "src/common/nat_test_start.h"
#include "src/common/testing/counted_nat_test_starts.h"
#include "src/common/username.h"
#include "src/ipc/dispatcher/shared_flags.h"
#include "src/ipc/messages/testing/every_kind.h"
#include "src/ipc/messages/testing/message_json.h"
#include "src/privacy_mode/registry.h"
#include "src/qels_http/sync/controlled_peers.h"
#include "src/rendezvous_mediator/rendezvous_mediator.h"
#include "src/rendezvous_mediator/testing/lowered_restart_flags.h"
#include "src/server/audio_service/audio_service.h"
#include "src/server/connection/control_permissions.h"
#include "src/server/connection/switch_sides.h"

namespace libtessavar::ipc {
namespace {

namespace asio = boost::asio;
using qel_common::config::Config;
using qel_common::config::Config2;
using qel_common::config::testing::record_file_inode;
using qel_common::log::Level;
using qel_common::log::testing::CaptureLog;
using qel_common::testing::run_coroutine;

// What one restart request logs. The flags only tell that a restart was asked for; counting this
// line tells how often.
constexpr char RESTART_LINE[] = "server restart";

// Gives `handle`, which yields nothing, a result for `run_coroutine` to hand back.
asio::awaitable<bool> handled(Connection& conn, Data message) {
  co_await handle(conn, std::move(message));
  co_return true;
}

// A restart counts only when both flags are up. They stay up once raised, so a test that looks
// twice has to lower them in between.
bool restart_raised() {
  return rendezvous_mediator::MEDIATOR_RESTART_FLAGS[0].load() &&
         rendezvous_mediator::MEDIATOR_RESTART_FLAGS[1].load();
}

// The dispatcher on one end of a socketpair; the test is the peer on the other end. The
// configuration lives in a temporary home; it is loaded (and the device id made) first, so
// that the store's own log lines and file writes stay out of what the test looks at.
class HandleTest : public ::testing::Test {
 protected:
  HandleTest() {
    Config::get_id();
    Config2::get();
    LocalSocket ours(io_);
    LocalSocket theirs(io_);
    asio::local::connect_pair(ours, theirs);
    // The connections are built in place once the sockets are joined. They are optional so that a
    // test can drop the peer with `client_.reset()` and make the send fail.
    server_.emplace(std::move(ours));
    client_.emplace(std::move(theirs));
  }

  // Every message the case sent. A send is over before the case goes on, so whatever the case
  // sent is waiting in the socket once it has ended.
  std::vector<Data> answers(Data message) {
    // Nothing reads the peer's end until the case has ended, so an answer has to fit in the
    // socket's buffer.
    run_coroutine(io_, handled(*server_, std::move(message)));
    std::vector<Data> sent;
    for (;;) {
      // Two layers: no outer value means that nothing is waiting, which ends the loop; an outer
      // value without an inner one is a frame that could not be read, which fails the test but
      // lets the draining go on.
      auto next = run_coroutine(io_, client_->next_timeout(0));
      if (!next) break;
      EXPECT_TRUE(next->has_value()) << "an unreadable frame";
      if (*next) sent.push_back(std::move(**next));
    }
    return sent;
  }

  // The one answer, or none.
  std::optional<Data> answer(Data message) {
    // A second answer is reported as a failure, and the first is still returned so that the
    // caller's own comparison runs too.
    std::vector<Data> sent = answers(std::move(message));
    EXPECT_LE(sent.size(), 1u) << "more than one answer";
    if (sent.empty()) return std::nullopt;
    return std::move(sent.front());
  }

  // A key pair (secret 64 x 0x41, public 32 x 0x42) in the stored record and its file.
  static qel_common::config::KeyPair hold_key_pair() {
    Config record = Config::get();
    record.key_pair = {std::vector<uint8_t>(64, 0x41), std::vector<uint8_t>(32, 0x42)};
    // Storing the pair does not confirm it; a test that needs that calls `set_key_confirmed`
    // itself.
    Config::set(record);
    return record.key_pair;
  }

  // A `Config` message without a value is a read.
  static Data config_read(std::string name) {
    return data::Config{{std::move(name), std::nullopt}};
  }
  // With a value, even an empty one, it is a write.
  static Data config_write(std::string name, std::string value) {
    return data::Config{{std::move(name), std::move(value)}};
  }

  // Members are made in this order and destroyed in reverse: the temporary home is in place before
  // the constructor's body loads the configuration, and outlasts everything that may use it.
  qel_common::config::testing::FakeDevice device_;
  rendezvous_mediator::testing::LoweredRestartFlags flags_;
  // The cases that change the way of connecting would start the real test's threads.
  common::testing::CountedNatTestStarts nat_test_starts_;
  // Declared before the two connections, so that it outlives the sockets bound to it.
  asio::io_context io_{1};
  std::optional<Connection> server_;
  std::optional<Connection> client_;
};

// Sends each kind once and compares the number of answers with a list kept by hand. The numbers
// are positions in the variant, so a kind inserted in the middle shifts those after it. One
// fixture serves the whole loop, so a kind is handled in whatever state the earlier ones left.
TEST_F(HandleTest, EveryKind_AnswersExactlyWhenItsCaseDoes) {
  // With default content: none for optional content, an empty name for `Config` (a read).
  const std::set<size_t> answered = {
      3,   // SystemInfo
      4,   // ClickTime
      5,   // MouseMoveTime
      9,   // OnlineStatus
      10,  // Config
      11,  // Options
      12,  // NatType
      13,  // ConfirmedKey
      15,  // Socks
      18,  // SyncConfig
      32,  // SwitchSidesRequest
      33,  // SwitchSidesUuid
      49,  // VideoConnCount
      51,  // HwCodecConfig
      57,  // SocksWs
      59,  // ControlPermissionsRemoteModify
  };
  constexpr size_t CLOSE = 7;  // ends the process
  // The codec check would start this binary as its child.
  Config::set_option("enable-hwcodec", "N");
  for (const Data& message : testing::one_of_every_kind()) {
    const size_t kind = message.index();
    if (kind == CLOSE) continue;
    SCOPED_TRACE(kind);
    std::vector<Data> sent = answers(message);
    ASSERT_EQ(sent.size(), answered.contains(kind) ? 1u : 0u);
    if (!sent.empty()) {
      // An answer comes back as the kind that was asked.
      EXPECT_EQ(sent.front().index(), kind);
    }
  }
}

// Picks by position the kinds that must pass without trace. The test above already covers the
// missing answers; this one adds that the log stays empty. A kind that gains a case which logs or
// answers has to leave the list.
TEST_F(HandleTest, DroppedKinds_LogNothing) {
  CaptureLog capture;
  const std::vector<Data> every_kind = testing::one_of_every_kind();
  for (size_t kind : {0, 1, 2, 6, 8, 14, 16, 17, 19, 20, 23, 31, 34, 47, 54, 55, 58}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(answer(every_kind[kind]), std::nullopt);
  }
  EXPECT_TRUE(capture.records().empty());
}

// These kinds treat filled content as no request. The uuid message carries `false`, which shows
// that the presence of the field counts and not its truth. `InstallOption` has no case and goes to
// the catch-all.
TEST_F(HandleTest, ContentWhereNoneIsAsked_GetsNoAnswer) {
  const Data messages[] = {
      data::ConfirmedKey{std::pair(std::vector<uint8_t>{1}, std::vector<uint8_t>{2})},
      data::SocksWs{std::pair(std::nullopt, std::string("Y"))},
      data::VideoConnCount{5},
      data::SwitchSidesUuid{{"peer", "67e55044-10b1-426f-9247-bb680e5fe0c8", false}},
      data::InstallOption{std::pair(std::string("k"), std::string("v"))},
  };
  for (const Data& message : messages) {
    SCOPED_TRACE(to_json(message));
    EXPECT_EQ(answer(message), std::nullopt);
  }
}

// Stores values first, then sends requests whose own content differs from them, so an answer that
// merely echoed the request would fail: 9 is asked with and 3 comes back, 8 is asked with and 0
// comes back.
TEST_F(HandleTest, SimpleReads_AnswerWithTheStoredValues) {
  Config::set_nat_type(3);
  // Of the latencies 40 and 70 the online state below is 70. The `false` beside it is the
  // key-confirmed flag, which this test never sets.
  qel_common::config::SERVER_LATENCY_TABLE.set({{"a", 40}, {"b", 70}});
  Config::set_socks(qel_common::config::Socks5Server{"proxy:1080", "user", "secret"});
  Config::set_option("allow-websocket", "Y");
  server::connection::CONTROL_PERMISSION_LIST.set({{.state = 2}});

  struct Row {
    Data asked;
    Data expected;
  };
  const Row rows[] = {
      // NatType and OnlineStatus answer whatever content they carry.
      {data::NatType{9}, data::NatType{3}},
      {data::OnlineStatus{std::pair(int64_t{1}, true)}, data::OnlineStatus{std::pair(70, false)}},
      {data::ConfirmedKey{}, data::ConfirmedKey{}},
      {data::SocksWs{},
       data::SocksWs{std::pair(qel_common::config::Socks5Server{"proxy:1080", "user", "secret"},
                               std::string("Y"))}},
      {data::ClickTime{8}, data::ClickTime{0}},
      {data::MouseMoveTime{8}, data::MouseMoveTime{0}},
      {data::VideoConnCount{}, data::VideoConnCount{0}},
      {data::ControlPermissionsRemoteModify{false}, data::ControlPermissionsRemoteModify{true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(to_json(row.asked));
    EXPECT_EQ(answer(row.asked), row.expected);
  }
}

TEST_F(HandleTest, ConfirmedKey_IsHandedOutOnlyOnceConfirmed) {
  // The pair is stored before both reads, so the confirmed flag is the only difference between
  // them.
  const qel_common::config::KeyPair pair = hold_key_pair();
  EXPECT_EQ(answer(data::ConfirmedKey{}), Data(data::ConfirmedKey{}));
  Config::set_key_confirmed(true);
  EXPECT_EQ(answer(data::ConfirmedKey{}), Data(data::ConfirmedKey{pair}));
}

TEST_F(HandleTest, SystemInfo_NamesTheLogFolderConfigFileAndUser) {
  // Built from the same calls as the answer, so it checks the wording and the order of the parts
  // but not where the paths lead.
  const std::string expected = "log_path: " + Config::log_path().native() +
                               ", config: " + Config::file_("").native() +
                               ", username: " + common::username();
  // The separate check on the place: the log folder lies inside the temporary home.
  EXPECT_NE(Config::log_path().native().find(device_.home().dir().native()), std::string::npos);
  EXPECT_EQ(answer(data::SystemInfo{}), Data(data::SystemInfo{expected}));
}

TEST_F(HandleTest, SystemInfo_PathThatIsNotUtf8_IsTheEmptyText) {
  // The byte 0xff never occurs in UTF-8. The name is part of both paths, so both come out empty
  // while the user name stays.
  qel_common::config::APP_NAME.set("bad\xff");
  EXPECT_EQ(answer(data::SystemInfo{}),
            Data(data::SystemInfo{"log_path: , config: , username: " + common::username()}));
}

// Gives the readable names distinct values, then reads them along with near misses: another letter
// case, or a hyphen in place of an underscore. A near miss is answered with its own name and no
// value.
TEST_F(HandleTest, ConfigReads_MatchNamesExactly) {
  qel_common::config::FALLBACK_RENDEZVOUS_HOSTS.set({"a.example", "b.example:9"});
  Config record = Config::get();
  record.id = "123456789";
  record.salt = "pepper";
  Config::set(record);
  Config2 record2 = Config2::get();
  record2.unlock_pin = "4321";
  Config2::set(record2);
  server::audio_service::set_voice_call_input_device("Mic", true);

  struct Row {
    std::string name;
    std::optional<std::string> value;
  };
  // For `rendezvous_server` the first host comes with a port added, as "a.example" has none of its
  // own, and the whole list follows it. The storage-and-salt row has nothing before its line break
  // because no permanent password is set; the salt "pepper" comes after it.
  const Row rows[] = {
      {"id", "123456789"},
      {"salt", "pepper"},
      {"unlock-pin", "4321"},
      {"trusted-devices", "[]"},
      {"temporary-password", qel_common::password_security::temporary_password()},
      {"voice-call-input", "Mic"},
      {"rendezvous_servers", "a.example,b.example:9"},
      {"rendezvous_server", "a.example:21116,a.example,b.example:9"},
      {"permanent-password-set", "N"},
      {"permanent-password-is-preset", "N"},
      {"permanent-password-storage-and-salt", "\npepper"},
      {"fingerprint", std::nullopt},  // the key is not confirmed
      {"hide_cm", "false"},           // the default name counts as a custom client
      {"Id", std::nullopt},
      {"rendezvous-servers", std::nullopt},
      {"hide-cm", std::nullopt},
      {"unknown", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(answer(config_read(row.name)), Data(data::Config{{row.name, row.value}}));
  }
}

TEST_F(HandleTest, ConfigReadHideCm_FollowsTheOptionsOnlyForACustomClient) {
  // Together these three options turn the answer to "true"; without them the table above expects
  // "false".
  Config::set_options({{"approve-mode", "password"},
                       {"verification-method", "use-permanent-password"},
                       {"allow-hide-cm", "Y"}});
  EXPECT_EQ(answer(config_read("hide_cm")), Data(data::Config{{"hide_cm", "true"}}));
  // The options stay as they are and only the name changes, so the missing value comes from the
  // client no longer counting as custom.
  qel_common::config::APP_NAME.set("Tessavar");
  EXPECT_EQ(answer(config_read("hide_cm")), Data(data::Config{{"hide_cm", std::nullopt}}));
}

TEST_F(HandleTest, ConfigWriteOfId_ClearsTheConfirmationSoTheFingerprintGoes) {
  hold_key_pair();
  Config::set_key_confirmed(true);
  // The public key is 32 bytes of 0x42. Shown two bytes to a group that is 16 groups of "4242":
  // the first stands here and the loop adds the other 15, each after a space.
  std::string groups = "4242";
  for (int i = 1; i < 16; ++i) groups += " 4242";
  EXPECT_EQ(answer(config_read("fingerprint")), Data(data::Config{{"fingerprint", groups}}));

  CaptureLog capture;
  // The write itself is silent; the log line, the lowered flag and the two reads below show that
  // it took effect.
  EXPECT_EQ(answer(config_write("id", "987654321")), std::nullopt);
  EXPECT_EQ(capture.count("id updated"), 1u);
  EXPECT_FALSE(Config::get_key_confirmed());
  // The key pair is still stored, so the fingerprint goes only because the flag was cleared.
  EXPECT_EQ(answer(config_read("fingerprint")), Data(data::Config{{"fingerprint", std::nullopt}}));
  EXPECT_EQ(answer(config_read("id")), Data(data::Config{{"id", "987654321"}}));
}

// Mixes names that can be written with a wrong letter case and with two names that can be read but
// not written. None is answered, and only the log line tells the two groups apart.
TEST_F(HandleTest, ConfigWrites_ChangeTheNamedValueSilently) {
  // Kept from before the writes, to prove below that a new password was made.
  const std::string temporary = qel_common::password_security::temporary_password();
  struct Row {
    std::string name;
    std::string value;
    bool updated;
  };
  const Row rows[] = {
      {"salt", "fresh-salt", true},   {"unlock-pin", "2468", true},
      {"voice-call-input", "", true}, {"temporary-password", "ignored", true},
      {"Salt", "other", false},       {"trusted-devices", "[]", false},
      {"fingerprint", "x", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh capture for each row, so a line from an earlier row cannot satisfy a later one.
    CaptureLog capture;
    EXPECT_EQ(answer(config_write(row.name, row.value)), std::nullopt);
    if (row.updated) {
      EXPECT_EQ(capture.count(row.name + " updated"), 1u);
    } else {
      EXPECT_TRUE(capture.records().empty());
    }
  }
  EXPECT_EQ(Config::get_salt(), "fresh-salt");
  EXPECT_EQ(Config::get_unlock_pin(), "2468");
  EXPECT_EQ(server::audio_service::get_voice_call_input_device(), "");
  // Two checks are needed: the password is not the text that was sent, and it is not the old one
  // either.
  EXPECT_NE(qel_common::password_security::temporary_password(), "ignored");
  EXPECT_NE(qel_common::password_security::temporary_password(), temporary);
}

TEST_F(HandleTest, ConfigWriteOfPermanentPassword_AnswersWhetherItWasSet) {
  struct Row {
    const char* name;
    bool disabled;
    std::string answer;
    std::vector<std::string> lines;
  };
  // The order of the rows matters. The refused change comes first, while no password is set; after
  // the allowed one `has_permanent_password` would be true whatever the refused row did.
  const Row rows[] = {
      {"disabled", true, "N", {"Changing permanent password is disabled"}},
      {"allowed", false, "Y", {"permanent-password updated"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    qel_common::config::DEPLOYMENT_OPTIONS.set(
        {{"disable-change-permanent-password", row.disabled ? "Y" : "N"}});
    CaptureLog capture(Level::Info);
    EXPECT_EQ(answer(config_write("permanent-password", "Secret123")),
              Data(data::Config{{"permanent-password", row.answer}}));
    // Compares the whole list of lines, so an extra line, such as one showing the password, would
    // fail too.
    EXPECT_EQ(capture.messages(), row.lines);
    EXPECT_EQ(Config::has_permanent_password(), !row.disabled);
  }
}

TEST_F(HandleTest, SyncConfigRead_AnswersBothRecords) {
  // Values other than the defaults are stored first, so an answer made of blank records would not
  // pass.
  Config2 record2 = Config2::get();
  record2.rendezvous_server = "rs.example";
  record2.options.set("stop-service", "Y");
  Config2::set(record2);
  EXPECT_EQ(answer(data::SyncConfig{}),
            Data(data::SyncConfig{std::pair(Config::get(), Config2::get())}));
}

TEST_F(HandleTest, SyncConfigWriteOfTheStoredPair_WritesAndRaisesNothing) {
  // The inode stands for the file on disk: if the store had replaced the file, the number would be
  // expected to differ afterwards.
  const ino_t config_file = record_file_inode("");
  const ino_t config2_file = record_file_inode("2");
  CaptureLog capture;
  // Sends back exactly what is held. The write is still answered, but nothing has changed, so
  // there is no file write, no log line and no restart.
  EXPECT_EQ(answer(data::SyncConfig{std::pair(Config::get(), Config2::get())}),
            Data(data::SyncConfig{}));
  EXPECT_EQ(record_file_inode(""), config_file);
  EXPECT_EQ(record_file_inode("2"), config2_file);
  EXPECT_TRUE(capture.records().empty());
  EXPECT_FALSE(restart_raised());
}

TEST_F(HandleTest, SyncConfigWrite_StoresBothRecordsAndRestartsOnce) {
  Config record = Config::get();
  record.id = "555";
  Config2 record2 = Config2::get();
  // The message changes the id in one record and two options in the other, and still a single
  // restart is expected below.
  record2.options = {{"stop-service", "Y"}, {"disable-udp", "Y"}};
  CaptureLog capture;
  EXPECT_EQ(answer(data::SyncConfig{std::pair(record, record2)}), Data(data::SyncConfig{}));
  EXPECT_EQ(Config::get(), record);
  EXPECT_EQ(Config2::get(), record2);
  // Loads the record from its file again, which shows that the change reached the disk and not
  // just memory.
  EXPECT_EQ(Config::load_<Config2>("2").options, record2.options);
  EXPECT_EQ(capture.count(RESTART_LINE), 1u);
  EXPECT_TRUE(restart_raised());
}

TEST_F(HandleTest, SyncConfigWriteWhoseReplyFails_StillActsOnTheChangeAfterTheSend) {
  // A cached entry whose disappearance will show that the change of the TLS option was acted on.
  qel_common::tls::upsert_tls_cache("wss://h:443", qel_common::tls::TlsType::NativeTls, true);
  client_.reset();  // the peer is gone before the answer
  Config2 record2 = Config2::get();
  record2.options = {{"allow-insecure-tls-fallback", "Y"}};
  CaptureLog capture;
  // Goes round `answer`, which would read from the connection that was just dropped.
  run_coroutine(io_, handled(*server_, data::SyncConfig{std::pair(Config::get(), record2)}));

  const auto records = capture.records();
  // The order of the two records is the point: the failed send is logged first and the restart
  // second, so the guard acted after the reply was tried and in spite of its failure.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, Level::Debug);
  EXPECT_EQ(records[0].target, "libtessavar::ipc");
  EXPECT_TRUE(
      std::regex_match(records[0].message,
                       std::regex(R"(Os \{ code: 32, kind: BrokenPipe, message: "Broken pipe" \}, )"
                                  R"(libtessavar::ipc:src/ipc:\d+:\d+)")))
      << records[0].message;
  EXPECT_EQ(records[1].message, RESTART_LINE);
  EXPECT_EQ(records[1].target, "libtessavar::rendezvous_mediator");
  EXPECT_EQ(qel_common::tls::get_cached_tls_type("wss://h:443"), std::nullopt);
  EXPECT_EQ(Config::get_option("allow-insecure-tls-fallback"), "Y");
}

TEST_F(HandleTest, TrustedDevices_RemovedByHardwareIdOrCleared) {
  const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  const qel_common::config::TrustedDevice first{{1, 2}, now_ms, "111", "one", "Mac OS"};
  const qel_common::config::TrustedDevice second{{3}, now_ms, "222", "two", "Linux"};
  Config::set_trusted_devices({first, second});

  // The first id matches a stored device and the second, {9}, matches none. The unknown id does no
  // harm, and the device with id {3} stays.
  EXPECT_EQ(answer(data::RemoveTrustedDevices{{MessageBytes{{1, 2}}, MessageBytes{{9}}}}),
            std::nullopt);
  EXPECT_EQ(Config::get_trusted_devices(), std::vector{second});
  EXPECT_EQ(answer(data::ClearTrustedDevices{}), std::nullopt);
  EXPECT_TRUE(Config::get_trusted_devices().empty());
}

TEST_F(HandleTest, Deployed_ClearsTheFlagAndRestartsWithoutAnswer) {
  // Raised first, as a flag that was already down would prove nothing.
  DEPLOYED_FLAG.store(true);
  CaptureLog capture;
  EXPECT_EQ(answer(data::Deployed{}), std::nullopt);
  EXPECT_FALSE(DEPLOYED_FLAG.load());
  EXPECT_TRUE(restart_raised());
  EXPECT_EQ(capture.messages(), std::vector<std::string>{RESTART_LINE});
}

TEST_F(HandleTest, ControlledPeers_ReplaceTheListWithoutAnswer) {
  // The old entry must be gone afterwards: the message replaces the list and does not add to it.
  qels_http::sync::CONTROLLED_PEERS.set({"old"});
  EXPECT_EQ(answer(data::ControlledPeers{{"1", "2"}}), std::nullopt);
  EXPECT_EQ(qels_http::sync::CONTROLLED_PEERS.get(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(HandleTest, SwitchSidesRequest_HandsOutAFreshUuidEachTime) {
  std::vector<std::string> handed_out;
  // The same peer asks twice, which tests both that the uuids differ and that one peer holds a
  // single entry.
  for (int i = 0; i < 2; ++i) {
    auto reply = answer(data::SwitchSidesRequest{"peer"});
    ASSERT_TRUE(reply && std::holds_alternative<data::SwitchSidesRequest>(*reply));
    handed_out.push_back(std::get<data::SwitchSidesRequest>(*reply).value);
  }
  EXPECT_NE(handed_out[0], handed_out[1]);
  // The form of a version 4 uuid: the third group starts with 4, and the fourth with 8, 9, a or b.
  const std::regex hyphenated(
      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const std::string& text : handed_out) EXPECT_TRUE(std::regex_match(text, hyphenated));
  // The later request replaced the earlier one.
  const auto held = server::connection::SWITCH_SIDES_UUIDS.get();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held.at("peer").uuid.to_string(), handed_out[1]);
}

TEST_F(HandleTest, SwitchSidesUuid_AnswersFalseSinceNothingIsPending) {
  auto request = answer(data::SwitchSidesRequest{"peer"});
  ASSERT_TRUE(request && std::holds_alternative<data::SwitchSidesRequest>(*request));
  const std::string handed_out = std::get<data::SwitchSidesRequest>(*request).value;
  // Two ways to the same answer: a well-formed uuid that was handed out but is not pending, and
  // text that does not parse at all. Either way the reply repeats the peer id and the text as
  // sent, with the result filled in.
  for (const std::string& text : {handed_out, std::string("not-a-uuid")}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(answer(data::SwitchSidesUuid{{"peer", text, std::nullopt}}),
              Data(data::SwitchSidesUuid{{"peer", text, false}}));
  }
}

TEST_F(HandleTest, OptionsRead_AnswersTheMergedOptions) {
  // One option is only in the fallbacks and one is in both places. The read fills in the first and
  // lets the stored value win for the second.
  qel_common::config::FALLBACK_OPTIONS.set({{"fallback-only", "f"}, {"both", "fallback"}});
  Config::set_options({{"both", "stored"}});
  EXPECT_EQ(answer(data::Options{}),
            Data(data::Options{{{{"fallback-only", "f"}, {"both", "stored"}}}}));
}

TEST_F(HandleTest, OptionsWrite_StoresTheMapAnswersAndThenRestarts) {
  // "gone" is missing from the map written below, so its absence afterwards shows that the write
  // replaces the options and does not merge them.
  Config::set_options({{"stop-service", "N"}, {"gone", "x"}});
  CaptureLog capture;
  const std::map<std::string, std::string> options = {{"allow-websocket", "Y"}};
  EXPECT_EQ(answer(data::Options{options}), Data(data::Options{}));
  EXPECT_EQ(Config2::get().options, qel_common::config::OptionMap(options));
  EXPECT_EQ(Config::load_<Config2>("2").options, qel_common::config::OptionMap(options));
  // The restart line is the only one, so an options write logs nothing of its own content.
  EXPECT_EQ(capture.messages(), std::vector<std::string>{RESTART_LINE});
  EXPECT_EQ(nat_test_starts_.count(), 1) << "forcing WebSocket changes the way of connecting";
}

// Lives at namespace scope because the hook that sets it captures nothing.
bool restart_raised_when_nat_test_started = false;

TEST_F(HandleTest, OptionsWriteThatForcesWebSocket_StartsTheNatTestBeforeTheRestart) {
  // Starts as true, so the test also fails when the hook never runs.
  restart_raised_when_nat_test_started = true;
  // Takes the place of the fixture's counting hook and notes, at the moment the test would start,
  // whether a restart has been asked for.
  common::NAT_TEST_START.set([] { restart_raised_when_nat_test_started = restart_raised(); });
  EXPECT_EQ(answer(data::Options{{{{"allow-websocket", "Y"}}}}), Data(data::Options{}));
  EXPECT_FALSE(restart_raised_when_nat_test_started);
  EXPECT_TRUE(restart_raised());
}

TEST_F(HandleTest, OptionsWriteWhoseReplyFails_StillEndsBothGuards) {
  client_.reset();
  // The peer is gone, so the send fails. The coroutine still runs to its end, and both guards do
  // their work as it leaves their scope.
  run_coroutine(io_, handled(*server_, data::Options{{{{"allow-websocket", "Y"}}}}));
  EXPECT_EQ(Config::get_option("allow-websocket"), "Y");
  EXPECT_TRUE(restart_raised());
  EXPECT_EQ(nat_test_starts_.count(), 1);
}

// A privacy-mode back end of the test's own, which notes what the stored options held for its
// key when it was made: a switch made before the map is stored sees the old value.
std::vector<std::string> RECORDING_BACK_END_MADE_WITH;

// Does nothing when used; its only purpose is to leave a record when it is made. The key is what
// the options message names to select it.
class RecordingPrivacyMode : public privacy_mode::PrivacyMode {
 public:
  static constexpr std::string_view KEY = "privacy_mode_impl_recording";
  static std::unique_ptr<PrivacyMode> create(std::string_view) {
    // Read at the moment of creation, which tells whether the switch came before or after the
    // options were stored.
    RECORDING_BACK_END_MADE_WITH.push_back(Config::get_option("privacy-mode-impl-key"));
    return std::make_unique<RecordingPrivacyMode>();
  }

  bool boolean_query() const override { return false; }
  qel_common::Result<void> init() override { return {}; }
  void clear() override {}
  qel_common::Result<bool> turn_on_privacy(int32_t) override { return false; }
  qel_common::Result<void> turn_off_privacy(
      int32_t, std::optional<privacy_mode::PrivacyModeState>) override {
    return {};
  }
  int32_t pre_conn_id() const override { return 0; }
  std::string_view get_impl_key() const override { return KEY; }
};

TEST_F(HandleTest, OptionsWriteWithThePrivacyModeKey_SwitchesTheBackEndBeforeStoring) {
  hostos::testing::SimulatedPlatform platform;  // the built-in back end is dropped on the switch
  // The list is global, so entries from an earlier run in the same process have to go.
  RECORDING_BACK_END_MADE_WITH.clear();
  privacy_mode::testing::add_privacy_mode_factory(RecordingPrivacyMode::KEY,
                                                  RecordingPrivacyMode::create);
  const std::map<std::string, std::string> options = {
      {"privacy-mode-impl-key", std::string(RecordingPrivacyMode::KEY)}};
  EXPECT_EQ(answer(data::Options{options}), Data(data::Options{}));
  // A single entry: the back end was made once, and it saw the option as it was before the write
  // and not the new key.
  EXPECT_EQ(RECORDING_BACK_END_MADE_WITH, std::vector<std::string>{""});
  // The key is stored as well, so the switch does not take it out of the map.
  EXPECT_EQ(Config2::get().options, qel_common::config::OptionMap(options));
}

TEST_F(HandleTest, SocksRead_AnswersTheStoredSetting) {
  const qel_common::config::Socks5Server setting{"127.0.0.1:1080", "u", "p"};
  Config::set_socks(setting);
  EXPECT_EQ(answer(data::Socks{}), Data(data::Socks{setting}));
}

// The two cases differ in where they lead from a stored proxy: to another proxy, which starts no
// NAT-type test, or to none, which starts one. Both ask for a restart, and neither is answered.
TEST_F(HandleTest, SocksWrite_StoresOrClearsThenRestartsWithoutAnswer) {
  using qel_common::config::Socks5Server;
  const struct {
    std::string name;
    Socks5Server sent;
    std::optional<Socks5Server> stored;
    int nat_test_starts;
  } cases[] = {
      {"a proxy is stored",
       {"127.0.0.1:1080", "u", "p"},
       Socks5Server{"127.0.0.1:1080", "u", "p"},
       0},
      {"no proxy clears the setting, whatever else it holds", {"", "u", "p"}, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a stored proxy, or the second would have none to leave.
    Config::set_socks(Socks5Server{"127.0.0.9:3128", "", ""});
    // Lowers the flags again for each case; otherwise the second would pass on the restart of the
    // first.
    rendezvous_mediator::testing::LoweredRestartFlags lowered;
    CaptureLog capture;
    // The counter runs on through the loop and may have moved during the setup, so only the
    // difference from here counts.
    const int nat_test_starts = nat_test_starts_.count();
    EXPECT_EQ(answer(data::Socks{c.sent}), std::nullopt);
    EXPECT_EQ(Config::get_socks(), c.stored);
    EXPECT_EQ(nat_test_starts_.count() - nat_test_starts, c.nat_test_starts)
        << "only leaving the proxy counts";
    EXPECT_TRUE(restart_raised());
    // The order is fixed too: the restart is asked for first and the update is logged after it.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{RESTART_LINE, "socks updated"}));
  }
}

// Commands match exactly, so another letter case or a trailing space makes an unknown command.
// That gets no answer and leaves the token as it was.
TEST_F(HandleTest, RestoreToken_GetAndClearAreTheOnlyCommands) {
  using qel_common::config::LocalConfig;
  using Token = data::WaylandScreencastRestoreToken;
  const struct {
    std::string command;
    std::optional<Data> answer;
    std::string left;
  } cases[] = {
      {"get", Data(Token{{"token-key", "secret"}}), "secret"},
      {"clear", Data(Token{{"token-key", ""}}), ""},
      {"GET", std::nullopt, "secret"},
      {"clear ", std::nullopt, "secret"},
      {"", std::nullopt, "secret"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Stored anew for each case, as the "clear" case takes it away.
    LocalConfig::set_option("token-key", "secret");
    EXPECT_EQ(answer(Token{{"token-key", c.command}}), c.answer);
    EXPECT_EQ(LocalConfig::get_option("token-key"), c.left);
  }
}

TEST_F(HandleTest, HwCodecConfig_AnswersNothingUntilARecordIsStoredThenItsJson) {
  using lumbra::common::hwcodec::HwCodecConfig;
  // Nothing has been stored yet, so the answer has no content at all.
  EXPECT_EQ(answer(data::HwCodecConfig{}), Data(data::HwCodecConfig{}));

  // The spacing is unusual on purpose: the last check expects the JSON written from the stored
  // record, not the text that was sent.
  const std::string sent = R"({ "signature" : 7 })";
  EXPECT_EQ(answer(data::HwCodecConfig{sent}), std::nullopt);
  const auto stored = HwCodecConfig::get_set_value();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->signature, 7u);
  EXPECT_EQ(answer(data::HwCodecConfig{}), Data(data::HwCodecConfig{*stored->to_json()}));
}

// The case ends the whole process, so the message is handled inside `EXPECT_EXIT`, which runs the
// block in a child process and checks its exit status. The command line is fixed to "--server"
// first, so that the child counts as the server side.
TEST_F(HandleTest, CloseOnTheServerSide_EndsTheProcessAtOnceWithStatus255) {
  EXPECT_EXIT(
      {
        hostos::testing::FixedCommandLine args({"service", "--server"});
        CaptureLog capture;
        answers(data::Close{});
      },
      ::testing::ExitedWithCode(255), "");
}

// The open command starts a new instance on every request, and a close on the main side waits
// 1.8 s before the process ends: a second close 0.2 s after the first must not ask again.
using HandleDeathTest = HandleTest;
TEST_F(HandleDeathTest, TwoClosesOnTheMainSide_RelaunchTheApplicationOnce) {
  const std::string app = "qelrelaunch" + std::to_string(::getpid());
  const std::string launch_line =
      "launch request (simulated; nothing started): open -n /Applications/" + app + ".app\n";
  auto launches = [launch_line](const std::string& err) {
    size_t count = 0;
    for (size_t at = err.find(launch_line); at != std::string::npos;
         at = err.find(launch_line, at + 1)) {
      ++count;
    }
    return count;
  };
  EXPECT_EXIT(
      {
        hostos::testing::FixedCommandLine args({"service"});
        qel_common::config::APP_NAME.set(app);  // its main channel's socket is removed
        LocalSocket ours(io_);
        LocalSocket theirs(io_);
        asio::local::connect_pair(ours, theirs);
        Connection second(std::move(ours));
        asio::co_spawn(io_, handle(*server_, data::Close{}), asio::detached);
        asio::co_spawn(
            io_,
            [&second]() -> asio::awaitable<void> {
              co_await qel_common::sleep(0.2f);
              co_await handle(second, data::Close{});
            },
            asio::detached);
        io_.run();
      },
      ::testing::ExitedWithCode(255), ::testing::ResultOf(launches, 1u));
}

}  // namespace
}  // namespace libtessavar::ipc
