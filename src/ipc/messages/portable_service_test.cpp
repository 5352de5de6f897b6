/*
 * Checks the JSON form of the portable-service kinds through the outer Data message, so both tag
 * levels are covered at once. One table pairs messages with their exact text and is checked in
 * both directions. The other holds payloads that are only read, with nullopt where reading must
 * fail. Both tables run through the shared helpers, which mark each failure with the text of its
 * row.
 */
#include "src/ipc/messages/portable_service.h"

#include <gtest/gtest.h>

#include "src/ipc/messages/testing/message_json.h"

namespace libtessavar::ipc {
namespace {

using testing::ReadCase;
using testing::WrittenCase;
namespace ps = portable_service;

// Adds the outer level, {"t":"DataPortableService","c":...}, so that the rows can name the inner
// kind alone.
Data portable(DataPortableService value) { return data::DataPortableService{std::move(value)}; }

TEST(PortableServiceMessages, EveryKind_WritesExactBytesAndReadsBack) {
  // The values sit at the edges of their types: 255 for a byte, 4294967295 for uint32_t,
  // 18446744073709551615 for uint64_t. The lowest int32_t is spelled -2147483647 - 1 because the
  // literal 2147483648 does not fit an int. ConnCount{} shows that an empty optional still writes
  // its "c" key, unlike a kind with no value.
  const WrittenCase cases[] = {
      {portable(ps::Ping{}), R"({"t":"DataPortableService","c":{"t":"Ping"}})"},
      {portable(ps::Pong{}), R"({"t":"DataPortableService","c":{"t":"Pong"}})"},
      {portable(ps::AuthToken{"tok"}),
       R"({"t":"DataPortableService","c":{"t":"AuthToken","c":"tok"}})"},
      {portable(ps::AuthResult{true}),
       R"({"t":"DataPortableService","c":{"t":"AuthResult","c":true}})"},
      {portable(ps::ConnCount{}), R"({"t":"DataPortableService","c":{"t":"ConnCount","c":null}})"},
      {portable(ps::ConnCount{18446744073709551615u}),
       R"({"t":"DataPortableService","c":{"t":"ConnCount","c":18446744073709551615}})"},
      {portable(ps::Mouse{{{1, 255}, -1, "m", 4294967295u, true, false}}),
       R"({"t":"DataPortableService","c":{"t":"Mouse","c":[[1,255],-1,"m",4294967295,true,false]}})"},
      {portable(ps::Pointer{{{}, -2147483647 - 1}}),
       R"({"t":"DataPortableService","c":{"t":"Pointer","c":[[],-2147483648]}})"},
      {portable(ps::Key{{0, 7}}), R"({"t":"DataPortableService","c":{"t":"Key","c":[0,7]}})"},
      {portable(ps::RequestStart{}), R"({"t":"DataPortableService","c":{"t":"RequestStart"}})"},
      {portable(ps::WillClose{}), R"({"t":"DataPortableService","c":{"t":"WillClose"}})"},
      {portable(ps::CmShowElevation{false}),
       R"({"t":"DataPortableService","c":{"t":"CmShowElevation","c":false}})"},
  };
  testing::expect_written_and_read_back(cases);
}

TEST(PortableServiceMessages, Reading) {
  // Accepted rows are mostly forms the writer does not give, such as the array form or a missing
  // optional content. Refused rows often lie one step outside a type: 256 for a byte, 4294967296
  // or -1 for uint32_t, 1 for a bool, 1.5 for an integer. The last row puts "c" before "t", so the
  // content arrives before the kind that decides its type is known.
  const ReadCase cases[] = {
      {R"({"t":"DataPortableService","c":{"t":"Ping","c":null}})", portable(ps::Ping{})},
      {R"({"t":"DataPortableService","c":["Ping",null]})", portable(ps::Ping{})},
      {R"({"t":"DataPortableService","c":{"t":"Ping","c":0}})", std::nullopt},
      {R"({"t":"DataPortableService","c":["Ping"]})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"ping"}})", std::nullopt},
      // Only ConnCount's content is optional.
      {R"({"t":"DataPortableService","c":{"t":"ConnCount"}})", portable(ps::ConnCount{})},
      {R"({"t":"DataPortableService","c":{"t":"ConnCount","c":-1}})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"AuthResult"}})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"AuthToken"}})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"Key"}})", std::nullopt},
      // Tuples of exactly their length, every value strict.
      {R"({"t":"DataPortableService","c":{"t":"Mouse","c":[[],0,"",0,true]}})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"Mouse","c":[[],0,"",0,true,false,1]}})",
       std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"Mouse","c":[[],0,"",-1,true,false]}})",
       std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"Mouse","c":[[],0,"",4294967296,true,false]}})",
       std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"Mouse","c":[[],0,"",0,1,false]}})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"Pointer","c":[[256],0]}})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"Pointer","c":[[1],1.5]}})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"Pointer","c":[[1]]}})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"Pointer","c":{"0":[1],"1":0}}})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"Key","c":"AB"}})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"t":"CmShowElevation","c":"true"}})", std::nullopt},
      {R"({"t":"DataPortableService","c":{"c":[[9],3],"t":"Pointer"}})",
       portable(ps::Pointer{{{9}, 3}})},
  };
  testing::expect_read(cases);
}

}  // namespace
}  // namespace libtessavar::ipc
