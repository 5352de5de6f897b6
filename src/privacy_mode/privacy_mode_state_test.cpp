/*
 * Pins the JSON form of the message that carries a connection number, a privacy-mode state and a
 * text. One test compares exact written bytes and reads them back; the other feeds accepted
 * variants and malformed input to the reader. Both build their expected messages with the same
 * helper.
 */
#include "src/privacy_mode/privacy_mode_state.h"

#include <gtest/gtest.h>

#include "src/ipc/messages/testing/message_json.h"

namespace libtessavar::privacy_mode {
namespace {

using ipc::testing::ReadCase;
using ipc::testing::WrittenCase;

// The inner braces build the kind's three-part content, in the order in which it appears in the
// "c" array.
ipc::Data report(int32_t number, PrivacyModeState state, std::string text) {
  return ipc::data::PrivacyModeState{{number, state, std::move(text)}};
}

TEST(PrivacyModeStateMessage, EveryState_WritesExactBytesAndReadsBack) {
  // The lowest 32-bit number is spelled -2147483647 - 1 because 2147483648 does not fit an int, so
  // its negation would have a wider type and narrow here.
  const WrittenCase cases[] = {
      {report(7, PrivacyModeState::OffSucceeded, "k"),
       R"({"t":"PrivacyModeState","c":[7,{"t":"OffSucceeded"},"k"]})"},
      {report(-1, PrivacyModeState::OffByPeer, ""),
       R"({"t":"PrivacyModeState","c":[-1,{"t":"OffByPeer"},""]})"},
      {report(-2147483647 - 1, PrivacyModeState::OffUnknown, "\n"),
       R"({"t":"PrivacyModeState","c":[-2147483648,{"t":"OffUnknown"},"\n"]})"},
  };
  ipc::testing::expect_written_and_read_back(cases);
}

TEST(PrivacyModeStateMessage, Reading) {
  // A row with std::nullopt must be refused. The accepted rows show that a null "c" may be
  // present, that "c" may come before "t", and that the array form works when it has both
  // elements. The refused ones cover a one-element array, a non-null "c", wrong letter case, a
  // bare string, a wrong element count, and numbers that are fractional, quoted or one above the
  // 32-bit maximum.
  const ReadCase cases[] = {
      {R"({"t":"PrivacyModeState","c":[1,{"t":"OffByPeer","c":null},"x"]})",
       report(1, PrivacyModeState::OffByPeer, "x")},
      {R"({"t":"PrivacyModeState","c":[1,["OffByPeer",null],"x"]})",
       report(1, PrivacyModeState::OffByPeer, "x")},
      {R"({"t":"PrivacyModeState","c":[1,{"c":null,"t":"OffUnknown"},"x"]})",
       report(1, PrivacyModeState::OffUnknown, "x")},
      {R"({"t":"PrivacyModeState","c":[1,["OffByPeer"],"x"]})", std::nullopt},
      {R"({"t":"PrivacyModeState","c":[1,{"t":"OffByPeer","c":0},"x"]})", std::nullopt},
      {R"({"t":"PrivacyModeState","c":[1,{"t":"offbypeer"},"x"]})", std::nullopt},
      {R"({"t":"PrivacyModeState","c":[1,{"c":null},"x"]})", std::nullopt},
      {R"({"t":"PrivacyModeState","c":[1,"OffByPeer","x"]})", std::nullopt},
      {R"({"t":"PrivacyModeState","c":[1,{"t":"OffByPeer"}]})", std::nullopt},
      {R"({"t":"PrivacyModeState","c":[1,{"t":"OffByPeer"},"x",null]})", std::nullopt},
      {R"({"t":"PrivacyModeState","c":[1.5,{"t":"OffByPeer"},"x"]})", std::nullopt},
      {R"({"t":"PrivacyModeState","c":["1",{"t":"OffByPeer"},"x"]})", std::nullopt},
      {R"({"t":"PrivacyModeState","c":[2147483648,{"t":"OffByPeer"},"x"]})", std::nullopt},
      {R"({"t":"PrivacyModeState","c":[1,{"t":"OffByPeer"},2]})", std::nullopt},
      {R"({"t":"PrivacyModeState","c":{"0":1}})", std::nullopt},
      {R"({"t":"PrivacyModeState"})", std::nullopt},
  };
  ipc::testing::expect_read(cases);
}

}  // namespace
}  // namespace libtessavar::privacy_mode
