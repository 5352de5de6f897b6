/*
 * Builds the two errors the templates in tagged.h return: one for an unrecognised kind name, one
 * for a broken envelope.
 */
#include "src/ipc/json/tagged.h"

namespace libtessavar::ipc::tagged_detail {

qel_common::Error tag_error(std::string_view enum_name) {
  return qel_common::Error(fmt::format("unknown variant of {}", enum_name));
}

qel_common::Error envelope_error(std::string_view enum_name) {
  return qel_common::Error(fmt::format("malformed {}: \"t\" and \"c\"", enum_name));
}

}  // namespace libtessavar::ipc::tagged_detail
