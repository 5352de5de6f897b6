/*
 * Checks by connection id who may switch privacy mode, where owner 0 means that nobody holds it.
 */
#include "src/privacy_mode/privacy_mode.h"

namespace libtessavar::privacy_mode {

// False means there is no owner and conn_id may take it; another owner is an error.
qel_common::Result<bool> PrivacyMode::check_on_conn_id(int32_t conn_id) const {
  int32_t owner = pre_conn_id();
  if (conn_id == owner) return true;
  if (owner != 0) return qel_common::Error("Privacy occupied by another one.");
  return false;
}

// A conn_id of 0 passes whoever the owner is.
qel_common::Result<void> PrivacyMode::check_off_conn_id(int32_t conn_id) const {
  int32_t owner = pre_conn_id();
  if (conn_id != owner && conn_id != 0 && owner != 0) {
    return qel_common::Error("Failed to turn off privacy mode that belongs to someone else.");
  }
  return {};
}

}  // namespace libtessavar::privacy_mode
