#include "src/ipc/file_jobs.h"

namespace libtessavar::ipc::data {
namespace {

// Takes the job only so that the readers can name their parameter; it is left untouched, and a
// caller's `out` keeps its earlier values.
template <typename Job>
qel_common::Result<void> not_readable(Job&) {
  return qel_common::Error("not readable yet");
}

}  // namespace

using qel_common::json::Reader;
using qel_common::json::Writer;

qel_common::Result<void> read_value(Reader&, ReadJobInitResult& out) { return not_readable(out); }
qel_common::Result<void> read_value(Reader&, FileBlockFromCM& out) { return not_readable(out); }
qel_common::Result<void> read_value(Reader&, FileReadDone& out) { return not_readable(out); }
qel_common::Result<void> read_value(Reader&, FileReadError& out) { return not_readable(out); }
qel_common::Result<void> read_value(Reader&, FileDigestFromCM& out) { return not_readable(out); }
qel_common::Result<void> read_value(Reader&, AllFilesResult& out) { return not_readable(out); }
// Null still puts one value where the job belongs, but its fields are lost.
void write_value(Writer& w, const ReadJobInitResult&) { w.null(); }
void write_value(Writer& w, const FileBlockFromCM&) { w.null(); }
void write_value(Writer& w, const FileReadDone&) { w.null(); }
void write_value(Writer& w, const FileReadError&) { w.null(); }
void write_value(Writer& w, const FileDigestFromCM&) { w.null(); }
void write_value(Writer& w, const AllFilesResult&) { w.null(); }

}  // namespace libtessavar::ipc::data
