/*
 * Pins the JSON form of the `Data` kinds that report on file jobs. Complete values are written and
 * read back through the shared helpers of testing/message_json.h. A separate test covers the block
 * kind, whose bytes stay out of the JSON, and a table of hand-written payloads then checks which
 * input is taken and which is refused. Reading is judged there by the resulting kind alone, so
 * field values are covered only by the first two tests.
 */
#include "src/ipc/messages/file_jobs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "src/ipc/messages/data_json.h"
#include "src/ipc/messages/testing/message_json.h"

namespace libtessavar::ipc {
namespace {

// The rows pick values that expose mistakes: a negative id, the largest uint64_t, a newline that
// must come out as \n, and both `Ok` and `Err` results. The block row has an empty buffer because
// a filled one would not survive the round trip.
TEST(FileJobs, EveryKind_WritesItsFieldsInOrderAndReadsBack) {
  const testing::WrittenCase cases[] = {
      {data::ReadJobInitResult{3, 0, false, 1, data::JobResult(std::vector<uint8_t>{10, 2})},
       R"({"t":"ReadJobInitResult","c":{"id":3,"file_num":0,"include_hidden":false,"conn_id":1,)"
       R"("result":{"Ok":[10,2]}}})"},
      {data::ReadJobInitResult{-1, 2, true, 0, data::JobResult(std::vector<uint8_t>{})},
       R"({"t":"ReadJobInitResult","c":{"id":-1,"file_num":2,"include_hidden":true,"conn_id":0,)"
       R"("result":{"Ok":[]}}})"},
      {data::FileBlockFromCM{3, 2, MessageBytes{}, true, 1},
       R"({"t":"FileBlockFromCM","c":{"id":3,"file_num":2,"compressed":true,"conn_id":1}})"},
      {data::FileReadDone{3, 2, 1},
       R"({"t":"FileReadDone","c":{"id":3,"file_num":2,"conn_id":1}})"},
      {data::FileReadError{3, 2, "gone\n", 1},
       R"({"t":"FileReadError","c":{"id":3,"file_num":2,"err":"gone\n","conn_id":1}})"},
      {data::FileDigestFromCM{3, 2, 18446744073709551615u, 5, true, 1},
       R"({"t":"FileDigestFromCM","c":{"id":3,"file_num":2,"last_modified":18446744073709551615,)"
       R"("file_size":5,"is_resume":true,"conn_id":1}})"},
      {data::AllFilesResult{3, 1, "/tmp/", data::JobResult(std::string("permission denied"))},
       R"({"t":"AllFilesResult","c":{"id":3,"conn_id":1,"path":"/tmp/",)"
       R"("result":{"Err":"permission denied"}}})"},
  };
  testing::expect_written_and_read_back(cases);
}

TEST(FileJobs, FileBlock_NeverCarriesItsBytes) {
  // Three bytes are held in memory, yet the text expected below has no "data" key at all.
  Data block = data::FileBlockFromCM{1, 2, MessageBytes{{1, 2, 3}}, false, 3};
  EXPECT_EQ(to_json(block),
            R"({"t":"FileBlockFromCM","c":{"id":1,"file_num":2,"compressed":false,"conn_id":3}})");
  // A "data" key on input is passed over like an unknown field: the message is still read, and
  // [1,2,3] leaves the buffer empty.
  auto back =
      read_data(R"({"t":"FileBlockFromCM","c":{"id":1,"file_num":2,"compressed":false,"conn_id":3,)"
                R"("data":[1,2,3]}})");
  // Stops the test here on a failed read, since the next line dereferences the result.
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Data(data::FileBlockFromCM{1, 2, MessageBytes{}, false, 3}));
}

// Wraps `result` in an otherwise valid message, so a refusal can only come from the result. The
// text goes in unquoted and must be a JSON value by itself.
std::string read_job_with_result(std::string_view result) {
  return R"({"t":"ReadJobInitResult","c":{"id":3,"file_num":0,"include_hidden":false,)"
         R"("conn_id":1,"result":)" +
         std::string(result) + "}}";
}

// A result is an object with exactly one key, `Ok` or `Err`, spelled in that case. `Ok` needs an
// array of numbers up to 255, so 256 and "AB" are refused, while an empty array or an empty error
// text is fine.
TEST(FileJobs, Payloads_AcceptedAndRefused) {
  // Positions of the kinds within `Data`, as `kind_of` reports them. Inserting a kind before one
  // of them shifts these numbers.
  constexpr size_t READ_JOB = 42, DIGEST = 46, ALL_FILES = 47;
  struct Case {
    std::string payload;
    std::optional<size_t> kind;  // nullopt: no message
  } cases[] = {
      {read_job_with_result(R"({"Ok":[]})"), READ_JOB},
      {read_job_with_result(R"({"Err":""})"), READ_JOB},
      {read_job_with_result(R"({"ok":[1]})"), std::nullopt},
      {read_job_with_result(R"({"Ok":"AB"})"), std::nullopt},
      {read_job_with_result(R"({"Ok":[256]})"), std::nullopt},
      {read_job_with_result(R"({"Ok":[1],"Err":"AB"})"), std::nullopt},
      {read_job_with_result(R"({"Ok":[1],"Ok":[1]})"), std::nullopt},
      {read_job_with_result(R"({"Err":5})"), std::nullopt},
      {read_job_with_result(R"({})"), std::nullopt},
      {read_job_with_result("[1,2]"), std::nullopt},
      {read_job_with_result(R"("Ok")"), std::nullopt},
      {read_job_with_result("null"), std::nullopt},
      {R"({"t":"FileDigestFromCM","c":{"file_size":5,"last_modified":4,"id":3,"file_num":2,)"
       R"("is_resume":false,"conn_id":1}})",
       DIGEST},
      {R"({"t":"FileDigestFromCM","c":{"file_size":-5,"last_modified":4,"id":3,"file_num":2,)"
       R"("is_resume":false,"conn_id":1}})",
       std::nullopt},
      {R"({"c":{"id":3,"conn_id":1,"path":"/","result":{"Ok":[]}},"t":"AllFilesResult"})",
       ALL_FILES},
      {R"({"t":"AllFilesResult","c":{"id":3,"conn_id":1,"path":"/tmp/"}})", std::nullopt},
      {R"({"t":"AllFilesResult","c":[3,1,"/tmp/",{"Ok":[]}]})", std::nullopt},
      {R"({"t":"AllFilesResult"})", std::nullopt},
      {R"({"t":"FileReadError","c":{"id":3,"file_num":2,"err":5,"conn_id":1}})", std::nullopt},
      {R"({"t":"FileReadDone","c":{"id":3,"file_num":2,"conn_id":1,"conn_id":1}})", std::nullopt},
      {R"({"t":"FileReadDone","c":{"id":3,"file_num":2147483648,"conn_id":1}})", std::nullopt},
      {R"({"t":"FileBlockFromCM","c":{"id":1,"file_num":2,"compressed":false}})", std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the payload in a failure, as the comparison itself shows only two positions.
    SCOPED_TRACE(c.payload);
    EXPECT_EQ(testing::kind_of(c.payload), c.kind);
  }
}

}  // namespace
}  // namespace libtessavar::ipc
