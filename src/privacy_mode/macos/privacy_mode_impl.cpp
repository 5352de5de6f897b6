#include "src/privacy_mode/macos/privacy_mode_impl.h"

#include "src/privacy_mode/native_blackout.h"

namespace libtessavar::privacy_mode::macos {

PrivacyModeImpl::~PrivacyModeImpl() { clear(); }

void PrivacyModeImpl::clear() {
  (void)MacSetPrivacyMode(false);
  conn_id_ = 0;
}

qel_common::Result<bool> PrivacyModeImpl::turn_on_privacy(int32_t conn_id) {
  auto owner = check_on_conn_id(conn_id);
  if (!owner) return owner.error();
  if (*owner && conn_id == 0) return true;  // nobody asked for it and nobody owns it
  // The owner asking again turns the native module on again: its deferred shutdown, or a
  // failed turn-off, may have ended the blackout without telling us. When it is on, this
  // does nothing.
  if (!MacSetPrivacyMode(true)) {
    conn_id_ = 0;
    return qel_common::Error("Failed to turn on privacy mode");
  }
  conn_id_ = conn_id;
  return true;
}

qel_common::Result<void> PrivacyModeImpl::turn_off_privacy(int32_t conn_id,
                                                           std::optional<PrivacyModeState>) {
  if (auto allowed = check_off_conn_id(conn_id); !allowed) return allowed.error();
  // The native module is off afterwards even when this fails; the owner is kept all the same.
  if (!MacSetPrivacyMode(false)) return qel_common::Error("Failed to turn off privacy mode");
  conn_id_ = 0;
  return {};
}

std::unique_ptr<PrivacyMode> create_privacy_mode_impl(std::string_view impl_key) {
  return std::make_unique<PrivacyModeImpl>(impl_key);
}

}  // namespace libtessavar::privacy_mode::macos
