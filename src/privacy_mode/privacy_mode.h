// `PrivacyMode`, what every privacy-mode back end offers: privacy mode is owned by one remote
// connection at a time, and the owner checks shared by all back ends. The registry
// (registry.h) holds the active back end; the macOS one is macos/privacy_mode_impl.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "libs/qel_common/src/error.h"
#include "src/privacy_mode/privacy_mode_state.h"

namespace libtessavar::privacy_mode {

class PrivacyMode {
 public:
  virtual ~PrivacyMode() = default;

  // The interface's first operation, a yes-or-no query that no caller in this system reads.
  virtual bool boolean_query() const = 0;
  [[nodiscard]] virtual qel_common::Result<void> init() = 0;
  // Turns privacy mode off and forgets the owner.
  virtual void clear() = 0;
  // True when connection `conn_id` owns privacy mode afterwards.
  [[nodiscard]] virtual qel_common::Result<bool> turn_on_privacy(int32_t conn_id) = 0;
  [[nodiscard]] virtual qel_common::Result<void> turn_off_privacy(
      int32_t conn_id, std::optional<PrivacyModeState> state) = 0;
  // The owning connection; 0 when nobody owns privacy mode.
  virtual int32_t pre_conn_id() const = 0;
  // Borrowed from this object.
  virtual std::string_view get_impl_key() const = 0;

  // True when `conn_id` is the owner, false when there is none, an error for anyone else.
  [[nodiscard]] qel_common::Result<bool> check_on_conn_id(int32_t conn_id) const;
  // Fails when someone else owns privacy mode; 0 may always turn it off.
  [[nodiscard]] qel_common::Result<void> check_off_conn_id(int32_t conn_id) const;
};

}  // namespace libtessavar::privacy_mode
