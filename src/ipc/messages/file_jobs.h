// The file-transfer job replies, `Data` kinds 42 to 47: the result of a job's start, a block of
// a file, the end of a file, a file's error, a file's digest data and the result for all files
// of a path. Struct kinds whose fields are written in the order listed by `fields` and are all
// required on input; the service only carries them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/values.h"
#include "libs/qel_common/src/json/writer.h"
#include "src/ipc/json/struct_kind.h"
#include "src/ipc/messages/message_bytes.h"

namespace libtessavar::ipc::data {

using qel_common::json::field;

// A job's outcome: the bytes read (index 0) or an error text (index 1). Its JSON is an object
// of exactly one member, {"Ok":[bytes]} or {"Err":"text"}; "Ok" takes an array only.
struct JobResult : std::variant<std::vector<uint8_t>, std::string> {
  using variant::variant;
  using variant::operator=;
  friend bool operator==(const JobResult&, const JobResult&) = default;
};

[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, JobResult& out);
void write_value(qel_common::json::Writer& w, const JobResult& value);

struct ReadJobInitResult {
  static constexpr std::string_view TAG = "ReadJobInitResult";
  int32_t id = 0;
  int32_t file_num = 0;
  bool include_hidden = false;
  int32_t conn_id = 0;
  JobResult result;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id), field("file_num", s.file_num),
                      field("include_hidden", s.include_hidden), field("conn_id", s.conn_id),
                      field("result", s.result)};
  }
  friend bool operator==(const ReadJobInitResult&, const ReadJobInitResult&) = default;
};

// The block itself never travels: it is not written, a member that would hold it is skipped
// like any unknown one, and a block read from JSON is empty.
struct FileBlockFromCM {
  static constexpr std::string_view TAG = "FileBlockFromCM";
  int32_t id = 0;
  int32_t file_num = 0;
  MessageBytes data;
  bool compressed = false;
  int32_t conn_id = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id), field("file_num", s.file_num),
                      field("compressed", s.compressed), field("conn_id", s.conn_id)};
  }
  friend bool operator==(const FileBlockFromCM&, const FileBlockFromCM&) = default;
};

struct FileReadDone {
  static constexpr std::string_view TAG = "FileReadDone";
  int32_t id = 0;
  int32_t file_num = 0;
  int32_t conn_id = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id), field("file_num", s.file_num),
                      field("conn_id", s.conn_id)};
  }
  friend bool operator==(const FileReadDone&, const FileReadDone&) = default;
};

struct FileReadError {
  static constexpr std::string_view TAG = "FileReadError";
  int32_t id = 0;
  int32_t file_num = 0;
  std::string err;
  int32_t conn_id = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id), field("file_num", s.file_num), field("err", s.err),
                      field("conn_id", s.conn_id)};
  }
  friend bool operator==(const FileReadError&, const FileReadError&) = default;
};

// `last_modified` comes before `file_size` here, the reverse of `FS`'s `CheckDigest`.
struct FileDigestFromCM {
  static constexpr std::string_view TAG = "FileDigestFromCM";
  int32_t id = 0;
  int32_t file_num = 0;
  uint64_t last_modified = 0;
  uint64_t file_size = 0;
  bool is_resume = false;
  int32_t conn_id = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id),
                      field("file_num", s.file_num),
                      field("last_modified", s.last_modified),
                      field("file_size", s.file_size),
                      field("is_resume", s.is_resume),
                      field("conn_id", s.conn_id)};
  }
  friend bool operator==(const FileDigestFromCM&, const FileDigestFromCM&) = default;
};

struct AllFilesResult {
  static constexpr std::string_view TAG = "AllFilesResult";
  int32_t id = 0;
  int32_t conn_id = 0;
  std::string path;
  JobResult result;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id), field("conn_id", s.conn_id), field("path", s.path),
                      field("result", s.result)};
  }
  friend bool operator==(const AllFilesResult&, const AllFilesResult&) = default;
};

template <StructKind K>
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, K& kind) {
  return read_struct_kind(r, kind, "Data");
}

template <StructKind K>
void write_value(qel_common::json::Writer& w, const K& kind) {
  write_struct_kind(w, kind);
}

}  // namespace libtessavar::ipc::data
