// The file-transfer job replies, `Data` kinds 42 to 47: struct kinds whose fields are written
// in the order declared here. A job's `result` is the read bytes or an error text.
//
// Placeholder: their JSON is not built yet. Reading refuses them, so they read as no message;
// writing gives null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"
#include "src/ipc/byte_buffer.h"

namespace libtessavar::ipc::data {

// Success holds the bytes (index 0), failure the error text (index 1).
using JobResult = std::variant<std::vector<uint8_t>, std::string>;

// Unlike AllFilesResult, which has `conn_id` second, this one ends with `result`. Fields are
// written in declared order, so moving one would change the JSON.
struct ReadJobInitResult {
  // The tag is spelled out apart from the type's name, so renaming the struct leaves it as it is.
  // Being static, it takes no part in equality.
  static constexpr std::string_view TAG = "ReadJobInitResult";
  int32_t id = 0;
  int32_t file_num = 0;
  bool include_hidden = false;
  int32_t conn_id = 0;
  // A default-made variant holds its first alternative, so an unset result looks like a success
  // with no bytes; a failure has to be stored as a string.
  JobResult result;
  // The variant compares its index before its content, so an empty success and an empty error text
  // are not equal.
  friend bool operator==(const ReadJobInitResult&, const ReadJobInitResult&) = default;
};

// Equality takes in `data` too, so two blocks that differ only in their bytes are unequal even
// though those bytes are left out of the JSON.
struct FileBlockFromCM {
  static constexpr std::string_view TAG = "FileBlockFromCM";
  int32_t id = 0;
  int32_t file_num = 0;
  ByteBuffer data;  // never written
  bool compressed = false;
  int32_t conn_id = 0;
  friend bool operator==(const FileBlockFromCM&, const FileBlockFromCM&) = default;
};

struct FileReadDone {
  static constexpr std::string_view TAG = "FileReadDone";
  int32_t id = 0;
  int32_t file_num = 0;
  int32_t conn_id = 0;
  friend bool operator==(const FileReadDone&, const FileReadDone&) = default;
};

// The error is a plain string here, not a JobResult, since this kind has no success form.
struct FileReadError {
  static constexpr std::string_view TAG = "FileReadError";
  int32_t id = 0;
  int32_t file_num = 0;
  std::string err;
  int32_t conn_id = 0;
  friend bool operator==(const FileReadError&, const FileReadError&) = default;
};

// The two 64-bit fields are unsigned, so a size past 4 GiB such as 5000000000 fits, but a negative
// value would wrap to a huge one.
struct FileDigestFromCM {
  static constexpr std::string_view TAG = "FileDigestFromCM";
  int32_t id = 0;
  int32_t file_num = 0;
  uint64_t last_modified = 0;
  uint64_t file_size = 0;
  bool is_resume = false;
  int32_t conn_id = 0;
  friend bool operator==(const FileDigestFromCM&, const FileDigestFromCM&) = default;
};

// There is no `file_num` here: the result belongs to `path` as a whole.
struct AllFilesResult {
  static constexpr std::string_view TAG = "AllFilesResult";
  int32_t id = 0;
  int32_t conn_id = 0;
  std::string path;
  JobResult result;
  friend bool operator==(const AllFilesResult&, const AllFilesResult&) = default;
};

// Overloads are picked by the type of `out`, so the caller must know the kind before it reads the
// content. The result has to be checked, because a refused read leaves `out` as it was.
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r,
                                                  ReadJobInitResult& out);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r,
                                                  FileBlockFromCM& out);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, FileReadDone& out);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, FileReadError& out);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r,
                                                  FileDigestFromCM& out);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, AllFilesResult& out);
// Writers return nothing, so a caller cannot tell from the call that null was written instead of
// the fields.
void write_value(qel_common::json::Writer& w, const ReadJobInitResult& value);
void write_value(qel_common::json::Writer& w, const FileBlockFromCM& value);
void write_value(qel_common::json::Writer& w, const FileReadDone& value);
void write_value(qel_common::json::Writer& w, const FileReadError& value);
void write_value(qel_common::json::Writer& w, const FileDigestFromCM& value);
void write_value(qel_common::json::Writer& w, const AllFilesResult& value);

}  // namespace libtessavar::ipc::data
