// The macOS privacy-mode back end: records the owning connection and drives the native
// blackout module (native_blackout.h). Not thread-safe on its own: the registry's lock
// serialises its users.
#pragma once

#include <memory>
#include <string>

#include "src/privacy_mode/privacy_mode.h"

namespace libtessavar::privacy_mode::macos {

inline constexpr std::string_view PRIVACY_MODE_IMPL = "privacy_mode_impl_macos";

class PrivacyModeImpl : public PrivacyMode {
 public:
  // Touches nothing native.
  explicit PrivacyModeImpl(std::string_view impl_key) : impl_key_(impl_key) {}
  // Dropping the back end turns privacy mode off.
  ~PrivacyModeImpl() override;
  PrivacyModeImpl(const PrivacyModeImpl&) = delete;
  PrivacyModeImpl& operator=(const PrivacyModeImpl&) = delete;

  bool boolean_query() const override { return false; }
  qel_common::Result<void> init() override { return {}; }
  void clear() override;
  qel_common::Result<bool> turn_on_privacy(int32_t conn_id) override;
  qel_common::Result<void> turn_off_privacy(int32_t conn_id,
                                            std::optional<PrivacyModeState> state) override;
  int32_t pre_conn_id() const override { return conn_id_; }
  std::string_view get_impl_key() const override { return impl_key_; }

 private:
  std::string impl_key_;
  int32_t conn_id_ = 0;
};

// The registry's creator for PRIVACY_MODE_IMPL.
std::unique_ptr<PrivacyMode> create_privacy_mode_impl(std::string_view impl_key);

}  // namespace libtessavar::privacy_mode::macos
