// `FS`, the file-system requests and replies that processes of the product exchange inside the
// `Data` kind of the same name: listing folders, creating, renaming and removing entries,
// writing a file block by block, reading files. A tagged enum of the family in json/tagged.h with
// 18 kinds at fixed positions; every field is written and every field is required on input.
// The service itself acts on none of them; it only carries them.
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

namespace libtessavar::ipc {
namespace fs {

using qel_common::json::field;

// A file of `NewWrite`: its name, then two numbers that are carried by position only.
using FileEntry = std::tuple<std::string, uint64_t, uint64_t>;

// Field orders differ between kinds that share field names; each is the order written.
struct ReadEmptyDirs {
  // The exact text of "t" for this kind. Matching is case-sensitive: "readDir" does not select
  // `ReadDir`.
  static constexpr std::string_view TAG = "ReadEmptyDirs";
  std::string dir;
  // The initialiser only serves values built in code. It is no fallback for input, where a missing
  // field makes the read fail.
  bool include_hidden = false;
  // One list serves both directions: `Self` is deduced as const for writing and as non-const for
  // reading. A member left out of the list would be neither written nor filled in.
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("dir", s.dir), field("include_hidden", s.include_hidden)};
  }
  // Compares every member, including any that `fields` omits, which is how a round-trip test can
  // notice a forgotten one.
  friend bool operator==(const ReadEmptyDirs&, const ReadEmptyDirs&) = default;
};

// Has the same members as `ReadEmptyDirs` but must stay a type of its own, because the variant
// tells its alternatives apart by type.
struct ReadDir {
  static constexpr std::string_view TAG = "ReadDir";
  std::string dir;
  bool include_hidden = false;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("dir", s.dir), field("include_hidden", s.include_hidden)};
  }
  friend bool operator==(const ReadDir&, const ReadDir&) = default;
};

// Values are built by position, so member order is part of the interface: `RemoveDir{"/tmp/", 7,
// true}` sets path, id and recursive.
struct RemoveDir {
  static constexpr std::string_view TAG = "RemoveDir";
  std::string path;
  // Signed, so negative ids are valid input. 2147483647 is the largest value that fits, and
  // 2147483648 fails the read instead of wrapping.
  int32_t id = 0;
  bool recursive = false;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("path", s.path), field("id", s.id), field("recursive", s.recursive)};
  }
  friend bool operator==(const RemoveDir&, const RemoveDir&) = default;
};

// `id` and `file_num` have the same type, so swapping them in an initialiser still compiles.
// `RemoveFile{"f", -2, 3}` means id -2 and file_num 3.
struct RemoveFile {
  static constexpr std::string_view TAG = "RemoveFile";
  std::string path;
  int32_t id = 0;
  int32_t file_num = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("path", s.path), field("id", s.id), field("file_num", s.file_num)};
  }
  friend bool operator==(const RemoveFile&, const RemoveFile&) = default;
};

// The path comes before the id here, while `Rename` has them the other way round.
struct CreateDir {
  static constexpr std::string_view TAG = "CreateDir";
  std::string path;
  int32_t id = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("path", s.path), field("id", s.id)};
  }
  friend bool operator==(const CreateDir&, const CreateDir&) = default;
};

struct NewWrite {
  static constexpr std::string_view TAG = "NewWrite";
  std::string path;
  int32_t id = 0;
  int32_t file_num = 0;
  // Written as an array of three-element arrays, such as [["custom.txt",10,20]]. An entry with two
  // or four elements is refused, and an empty list is valid.
  std::vector<FileEntry> files;
  bool overwrite_detection = false;
  // Carried as given and not checked against `files`: an empty list with a total of
  // 18446744073709551615 is still read.
  uint64_t total_size = 0;
  int32_t conn_id = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("path", s.path),
                      field("id", s.id),
                      field("file_num", s.file_num),
                      field("files", s.files),
                      field("overwrite_detection", s.overwrite_detection),
                      field("total_size", s.total_size),
                      field("conn_id", s.conn_id)};
  }
  friend bool operator==(const NewWrite&, const NewWrite&) = default;
};

// Even with a single field the content is an object, {"id":-1}, and not a bare number.
struct CancelWrite {
  static constexpr std::string_view TAG = "CancelWrite";
  int32_t id = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id)};
  }
  friend bool operator==(const CancelWrite&, const CancelWrite&) = default;
};

// Unlike `data::FileBlockFromCM`, this block carries its bytes inside the JSON. They are written
// as an array of numbers, so a block that was read from the string "AB" is written back as
// [65,66].
struct WriteBlock {
  static constexpr std::string_view TAG = "WriteBlock";
  int32_t id = 0;
  int32_t file_num = 0;
  MessageBytes data;  // also read from a JSON string, whose UTF-8 bytes become the buffer
  bool compressed = false;
  template <typename Self>
  static auto fields(Self& s) {
    // The order here is the order of the keys on output. Input may give the keys in another order,
    // but each exactly once.
    return std::tuple{field("id", s.id), field("file_num", s.file_num), field("data", s.data),
                      field("compressed", s.compressed)};
  }
  friend bool operator==(const WriteBlock&, const WriteBlock&) = default;
};

// Same shape as the start of `WriteError`; only the tag says whether the file was finished or
// failed.
struct WriteDone {
  static constexpr std::string_view TAG = "WriteDone";
  int32_t id = 0;
  int32_t file_num = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id), field("file_num", s.file_num)};
  }
  friend bool operator==(const WriteDone&, const WriteDone&) = default;
};

struct WriteError {
  static constexpr std::string_view TAG = "WriteError";
  int32_t id = 0;
  int32_t file_num = 0;
  // Free text, escaped by the writer: a quote inside it comes out as \" and is restored on
  // reading.
  std::string err;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id), field("file_num", s.file_num), field("err", s.err)};
  }
  friend bool operator==(const WriteError&, const WriteError&) = default;
};

struct WriteOffset {
  static constexpr std::string_view TAG = "WriteOffset";
  int32_t id = 0;
  int32_t file_num = 0;
  // Unsigned 32-bit, so 4294967295 is the last value accepted; both -1 and 4294967296 make the
  // read fail.
  uint32_t offset_blk = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id), field("file_num", s.file_num),
                      field("offset_blk", s.offset_blk)};
  }
  friend bool operator==(const WriteOffset&, const WriteOffset&) = default;
};

struct CheckDigest {
  static constexpr std::string_view TAG = "CheckDigest";
  int32_t id = 0;
  int32_t file_num = 0;
  // Size comes before modification time here, whereas `data::FileDigestFromCM` puts last_modified
  // first. Both are uint64_t, so an initialiser copied from one kind to the other would compile
  // with the two values exchanged.
  uint64_t file_size = 0;
  uint64_t last_modified = 0;
  bool is_upload = false;
  bool is_resume = false;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id),
                      field("file_num", s.file_num),
                      field("file_size", s.file_size),
                      field("last_modified", s.last_modified),
                      field("is_upload", s.is_upload),
                      field("is_resume", s.is_resume)};
  }
  friend bool operator==(const CheckDigest&, const CheckDigest&) = default;
};

// A newtype kind: its content is the bytes themselves, read from an array only.
struct SendConfirm {
  static constexpr std::string_view TAG = "SendConfirm";
  // There is no `fields` list, so the content is this array without a wrapping object:
  // `SendConfirm{{8, 1, 16, 2}}` becomes [8,1,16,2] and an empty one becomes []. A JSON string,
  // which `WriteBlock::data` accepts, is refused here.
  std::vector<uint8_t> value;
  friend bool operator==(const SendConfirm&, const SendConfirm&) = default;
};

// `path` and `new_name` are both strings, so their order in an initialiser decides which is the
// old entry: `Rename{3, "old", "new"}`.
struct Rename {
  static constexpr std::string_view TAG = "Rename";
  int32_t id = 0;
  std::string path;
  std::string new_name;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id), field("path", s.path), field("new_name", s.new_name)};
  }
  friend bool operator==(const Rename&, const Rename&) = default;
};

// Three int32_t members and two flags are interleaved, so positional initialisers need care:
// `ReadFile{"p", 1, 2, true, 3, true}` has file_num 2 and conn_id 3.
struct ReadFile {
  static constexpr std::string_view TAG = "ReadFile";
  std::string path;
  int32_t id = 0;
  int32_t file_num = 0;
  bool include_hidden = false;
  int32_t conn_id = 0;
  bool overwrite_detection = false;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{
        field("path", s.path),         field("id", s.id),
        field("file_num", s.file_num), field("include_hidden", s.include_hidden),
        field("conn_id", s.conn_id),   field("overwrite_detection", s.overwrite_detection)};
  }
  friend bool operator==(const ReadFile&, const ReadFile&) = default;
};

// Carries `conn_id` besides the id, which `CancelWrite` does not.
struct CancelRead {
  static constexpr std::string_view TAG = "CancelRead";
  int32_t id = 0;
  int32_t conn_id = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id), field("conn_id", s.conn_id)};
  }
  friend bool operator==(const CancelRead&, const CancelRead&) = default;
};

// Spells its confirmation out as named fields, where `SendConfirm` carries plain bytes.
struct SendConfirmForRead {
  static constexpr std::string_view TAG = "SendConfirmForRead";
  int32_t id = 0;
  int32_t file_num = 0;
  bool skip = false;
  // `skip` and `offset_blk` are independent on the wire: a message with skip true and offset 7 is
  // read with both values kept.
  uint32_t offset_blk = 0;
  int32_t conn_id = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("id", s.id), field("file_num", s.file_num), field("skip", s.skip),
                      field("offset_blk", s.offset_blk), field("conn_id", s.conn_id)};
  }
  friend bool operator==(const SendConfirmForRead&, const SendConfirmForRead&) = default;
};

// Close to `ReadFile` but without file_num, so the third initialiser is the flag and the fourth is
// conn_id.
struct ReadAllFiles {
  static constexpr std::string_view TAG = "ReadAllFiles";
  std::string path;
  int32_t id = 0;
  bool include_hidden = false;
  int32_t conn_id = 0;
  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{field("path", s.path), field("id", s.id),
                      field("include_hidden", s.include_hidden), field("conn_id", s.conn_id)};
  }
  friend bool operator==(const ReadAllFiles&, const ReadAllFiles&) = default;
};

// Declared in the namespace of the kinds so that an unqualified `read_value` call finds it through
// its argument. The constraint limits it to struct kinds, leaving other types to their own
// overloads.
template <StructKind K>
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, K& kind) {
  return read_struct_kind(r, kind, "FS");
}

// Counterpart of the reader above, driven by the same `fields` list, so the two directions cannot
// disagree on names.
template <StructKind K>
void write_value(qel_common::json::Writer& w, const K& kind) {
  write_struct_kind(w, kind);
}

}  // namespace fs

// The kinds in their fixed order: `index()` is the kind's position.
using FSVariant =
    std::variant<fs::ReadEmptyDirs, fs::ReadDir, fs::RemoveDir, fs::RemoveFile, fs::CreateDir,
                 fs::NewWrite, fs::CancelWrite, fs::WriteBlock, fs::WriteDone, fs::WriteError,
                 fs::WriteOffset, fs::CheckDigest, fs::SendConfirm, fs::Rename, fs::ReadFile,
                 fs::CancelRead, fs::SendConfirmForRead, fs::ReadAllFiles>;

// Derives from the variant so that it can have its own overloads and still work with `std::get`
// and `index()`. The inherited constructors and assignment let a kind be used directly as an `FS`.
// A default-constructed value holds the first kind, an empty `ReadEmptyDirs`.
struct FS : FSVariant {
  using FSVariant::FSVariant;
  using FSVariant::operator=;

  // Appends {"t":<kind>,"c":<content>} to the message being written. Cannot fail.
  void serialize(qel_common::json::Writer& w) const;

  // Compares the variant base: two values are equal when they hold the same kind with equal
  // members.
  friend bool operator==(const FS&, const FS&) = default;
};

// In object or array form, the content read once its tag is known, also when the content
// came first; a missing content is refused, as every kind has one.
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, FS& out);
// Same output as `serialize`, in the free-function form used for nested values.
void write_value(qel_common::json::Writer& w, const FS& value);

}  // namespace libtessavar::ipc
