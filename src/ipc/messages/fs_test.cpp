/*
 * Tests `FS` as it travels, wrapped in a `Data` message, so reading goes through both the outer
 * and the inner envelope. One table covers the written form and the way back, another lists
 * unusual but valid input, and a third lists input that must fail. Text passes through `read_fs`
 * in all of them, while `fs_json_of` shows the inner value without its wrapper. The last test puts
 * content before tag at both levels.
 */
#include "src/ipc/messages/fs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "src/ipc/messages/data_json.h"

namespace libtessavar::ipc {
namespace {

// The `FS` value read from a whole message carrying it, or nothing when the frame is refused.
std::optional<FS> read_fs(std::string_view fs_json) {
  // The text is inserted as it stands, so it can be malformed on purpose while the wrapper around
  // it stays valid.
  auto message = read_data(R"({"t":"FS","c":)" + std::string(fs_json) + "}");
  // A failure at either level ends up as the same empty result, so callers can test for refusal
  // but not for its cause.
  if (!message) return std::nullopt;
  // `std::get` throws on another kind, but the fixed outer tag means that a message that was read
  // holds `data::FS`.
  return std::get<data::FS>(*message).value;
}

// Writes the bare value with a writer of its own, giving the text that the "c" of the outer
// message should contain.
std::string fs_json_of(const FS& value) {
  std::string out;
  qel_common::json::Writer w(out);
  value.serialize(w);
  // Completes the output before the string is returned.
  w.finish();
  return out;
}

// One row per kind, in declared order, with fields that differ from their defaults so that a
// field read into the wrong member shows.
TEST(FS, EveryKind_WritesItsFieldsInDeclaredOrderAndReadsBack) {
  struct Case {
    FS value;
    std::string_view json;
  } cases[] = {
      {fs::ReadEmptyDirs{"/a", true},
       R"({"t":"ReadEmptyDirs","c":{"dir":"/a","include_hidden":true}})"},
      {fs::ReadDir{"/", false}, R"({"t":"ReadDir","c":{"dir":"/","include_hidden":false}})"},
      {fs::RemoveDir{"/tmp/", 7, true},
       R"({"t":"RemoveDir","c":{"path":"/tmp/","id":7,"recursive":true}})"},
      {fs::RemoveFile{"f", -2, 3}, R"({"t":"RemoveFile","c":{"path":"f","id":-2,"file_num":3}})"},
      {fs::CreateDir{"d", 4}, R"({"t":"CreateDir","c":{"path":"d","id":4}})"},
      {fs::NewWrite{"/tmp/", 1, 0, {{"custom.txt", 10, 20}}, false, 10, 3},
       R"({"t":"NewWrite","c":{"path":"/tmp/","id":1,"file_num":0,"files":[["custom.txt",10,20]],)"
       R"("overwrite_detection":false,"total_size":10,"conn_id":3}})"},
      {fs::CancelWrite{-1}, R"({"t":"CancelWrite","c":{"id":-1}})"},
      {fs::WriteBlock{5, 6, MessageBytes{{0, 255}}, true},
       R"({"t":"WriteBlock","c":{"id":5,"file_num":6,"data":[0,255],"compressed":true}})"},
      {fs::WriteDone{8, 9}, R"({"t":"WriteDone","c":{"id":8,"file_num":9}})"},
      {fs::WriteError{1, 2, "disk \"full\""},
       R"({"t":"WriteError","c":{"id":1,"file_num":2,"err":"disk \"full\""}})"},
      {fs::WriteOffset{1, 2, 4294967295u},
       R"({"t":"WriteOffset","c":{"id":1,"file_num":2,"offset_blk":4294967295}})"},
      {fs::CheckDigest{1, 2, 18446744073709551615u, 4, true, false},
       R"({"t":"CheckDigest","c":{"id":1,"file_num":2,"file_size":18446744073709551615,)"
       R"("last_modified":4,"is_upload":true,"is_resume":false}})"},
      {fs::SendConfirm{{8, 1, 16, 2}}, R"({"t":"SendConfirm","c":[8,1,16,2]})"},
      {fs::SendConfirm{}, R"({"t":"SendConfirm","c":[]})"},
      {fs::Rename{3, "old", "new"}, R"({"t":"Rename","c":{"id":3,"path":"old","new_name":"new"}})"},
      {fs::ReadFile{"p", 1, 2, true, 3, true},
       R"({"t":"ReadFile","c":{"path":"p","id":1,"file_num":2,"include_hidden":true,)"
       R"("conn_id":3,"overwrite_detection":true}})"},
      {fs::CancelRead{3, 1}, R"({"t":"CancelRead","c":{"id":3,"conn_id":1}})"},
      {fs::SendConfirmForRead{1, 2, true, 7, 3},
       R"({"t":"SendConfirmForRead","c":{"id":1,"file_num":2,"skip":true,"offset_blk":7,)"
       R"("conn_id":3}})"},
      {fs::ReadAllFiles{"/", 1, false, 2},
       R"({"t":"ReadAllFiles","c":{"path":"/","id":1,"include_hidden":false,"conn_id":2}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Three checks per row: the exact text, the value read back from it, and the same text nested
    // unchanged in the outer message. Exact text matters because a round trip alone would not
    // notice a changed key order.
    EXPECT_EQ(fs_json_of(c.value), c.json);
    EXPECT_EQ(read_fs(c.json), c.value);
    EXPECT_EQ(to_json(data::FS{c.value}), R"({"t":"FS","c":)" + std::string(c.json) + "}");
  }
}

TEST(FS, Contents_AcceptedAsThePartsOfTheValueSay) {
  struct Case {
    std::string_view json;
    FS value;
  } cases[] = {
      {R"({"t":"CreateDir","c":{"id":4,"path":"ipc","extra":[1,{"a":null}]}})",
       fs::CreateDir{"ipc", 4}},
      {R"({"c":{"dir":"/","include_hidden":true},"t":"ReadDir"})", fs::ReadDir{"/", true}},
      {R"(["ReadDir",{"dir":"/","include_hidden":false}])", fs::ReadDir{"/", false}},
      {R"({"t":"ReadDir","x":5,"c":{"include_hidden":true,"dir":"/tmp"}})",
       fs::ReadDir{"/tmp", true}},
      {R"({"t":"WriteBlock","c":{"id":1,"file_num":0,"data":"AB","compressed":false}})",
       fs::WriteBlock{1, 0, MessageBytes{{65, 66}}, false}},
      {R"({"t":"WriteBlock","c":{"id":1,"file_num":0,"data":"\u00e9","compressed":false}})",
       fs::WriteBlock{1, 0, MessageBytes{{0xC3, 0xA9}}, false}},
      {R"({"t":"NewWrite","c":{"path":"","id":0,"file_num":0,"files":[],)"
       R"("overwrite_detection":true,"total_size":18446744073709551615,"conn_id":0}})",
       fs::NewWrite{"", 0, 0, {}, true, 18446744073709551615u, 0}},
      {R"({"t":"CancelWrite","c":{"id":-2147483648}})", fs::CancelWrite{-2147483648}},
      {R"({"t":"CheckDigest","c":{"is_resume":true,"is_upload":false,"last_modified":1,)"
       R"("file_size":2,"file_num":3,"id":4}})",
       fs::CheckDigest{4, 3, 2, 1, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Only reading is checked, since these inputs differ from the form the writer would produce.
    EXPECT_EQ(read_fs(c.json), c.value);
  }
}

// The other fields of the message are valid, so a refusal can be put down to `files`. The argument
// is raw JSON and need not be an array.
std::string new_write_with_files(std::string_view files) {
  return R"({"t":"NewWrite","c":{"path":"/","id":1,"file_num":0,"files":)" + std::string(files) +
         R"(,"overwrite_detection":false,"total_size":0,"conn_id":0}})";
}

// A fault deep inside the value has to fail the whole outer message, not yield one that is partly
// filled. Numeric rows sit just past a limit, such as 2147483648 for int32_t, or use a form like
// 1.0 or 1e0 that is not accepted for an integer.
TEST(FS, MalformedValue_MakesTheWholeMessageUnreadable) {
  // Owning strings, because some rows are temporaries returned by `new_write_with_files` and a
  // view of them would dangle.
  const std::string cases[] = {
      // The envelope.
      R"("ReadDir")",
      "null",
      R"({"t":"readDir","c":{"dir":"/","include_hidden":true}})",
      R"({"t":"Nope","c":{}})",
      R"({"t":"CancelWrite"})",
      R"({"c":{"id":1}})",
      R"(["ReadDir"])",
      "[]",
      R"(["CancelWrite",{"id":1},null])",
      R"({"t":"CancelWrite","c":{"id":1},"c":{"id":1}})",
      R"({"t":"CancelWrite","t":"CancelWrite","c":{"id":1}})",
      // Struct content: an object of every field exactly once.
      R"({"t":"CreateDir","c":["ipc",4]})",
      R"({"t":"CreateDir","c":{"path":"ipc"}})",
      R"({"t":"CreateDir","c":null})",
      R"({"t":"RemoveDir","c":{"id":1}})",
      R"({"t":"ReadDir","c":{}})",
      R"({"t":"CancelWrite","c":{"id":1,"id":2}})",
      R"({"t":"CancelWrite","c":{"ID":1}})",
      // Values by their type.
      R"({"t":"CancelWrite","c":{"id":2147483648}})",
      R"({"t":"CancelWrite","c":{"id":1.0}})",
      R"({"t":"CancelWrite","c":{"id":1e0}})",
      R"({"t":"CancelWrite","c":{"id":"1"}})",
      R"({"t":"WriteOffset","c":{"id":1,"file_num":0,"offset_blk":4294967296}})",
      R"({"t":"WriteOffset","c":{"id":1,"file_num":0,"offset_blk":-1}})",
      R"({"t":"ReadDir","c":{"dir":5,"include_hidden":true}})",
      R"({"t":"ReadDir","c":{"dir":"/","include_hidden":1}})",
      R"({"t":"ReadDir","c":{"dir":"/","include_hidden":"true"}})",
      R"({"t":"ReadDir","c":{"dir":"\ud800","include_hidden":true}})",
      R"({"t":"WriteBlock","c":{"id":1,"file_num":0,"data":[256],"compressed":false}})",
      R"({"t":"WriteBlock","c":{"id":1,"file_num":0,"data":null,"compressed":false}})",
      R"({"t":"WriteBlock","c":{"id":1,"file_num":0,"data":{},"compressed":false}})",
      R"({"t":"SendConfirm","c":"AB"})",
      R"({"t":"SendConfirm","c":[256]})",
      R"({"t":"SendConfirm","c":null})",
      R"({"t":"SendConfirm"})",
      // NewWrite's files: exact (text, u64, u64) triples.
      new_write_with_files(R"([["a",1]])"),
      new_write_with_files(R"([["a",1,2,3]])"),
      new_write_with_files(R"([["a",-1,2]])"),
      new_write_with_files(R"([["a",1,18446744073709551616]])"),
      new_write_with_files(R"([[1,1,2]])"),
      new_write_with_files(R"([{"name":"a"}])"),
      new_write_with_files(R"(["a"])"),
      new_write_with_files(R"({})"),
      new_write_with_files("null"),
  };
  for (const std::string& json : cases) {
    SCOPED_TRACE(json);
    // Comparing with `nullopt` lets a failure show that a value was read where none should be.
    EXPECT_EQ(read_fs(json), std::nullopt);
  }
}

// Both levels content-first: the message keeps its content, which holds the FS value, which
// keeps its own content until its tag comes.
TEST(FS, ContentBeforeTagAtBothLevels_ReadsAsTagFirst) {
  // The inner object also has an unknown "x" between content and tag, so the kept content must
  // survive skipping another key.
  auto message =
      read_data(R"({"c":{"c":{"dir":"/","include_hidden":true},"x":[],"t":"ReadDir"},"t":"FS"})");
  // Must hold before the message is dereferenced below.
  ASSERT_TRUE(message);
  EXPECT_EQ(std::get<data::FS>(*message).value, FS(fs::ReadDir{"/", true}));
}

}  // namespace
}  // namespace libtessavar::ipc
