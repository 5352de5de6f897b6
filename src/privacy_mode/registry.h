// The process-wide choice of privacy-mode back end. The active back end is made at first use
// from the "privacy-mode-impl-key" option; the dispatcher switches it when that option is
// written and turns privacy mode off through it when it closes. Callable from any thread; off
// the main thread a call waits for the main queue to run it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "libs/qel_common/src/error.h"
#include "src/privacy_mode/privacy_mode.h"
#include "src/privacy_mode/privacy_mode_state.h"

namespace libtessavar::privacy_mode {

inline constexpr std::string_view PRIVACY_MODE_DEFAULT_KEY = "privacy_mode_impl_macos";

// Replaces the active back end by a new one made for `key`; the old one is dropped, which
// turns privacy mode off. The active back end's own key, or a key without creator, changes
// nothing.
void switch_privacy_mode(std::string_view key);

// None when there is no active back end; otherwise its turn-off result.
[[nodiscard]] std::optional<qel_common::Result<void>> turn_off_privacy(
    int32_t conn_id, std::optional<PrivacyModeState> state);

namespace testing {
using PrivacyModeCreator = std::unique_ptr<PrivacyMode> (*)(std::string_view impl_key);
// Offers a back end of the test's own under `key` beside the built-in one, so a test can see
// a switch happen; gone when the process-wide values are forgotten after the test. `key` must
// outlive that (a literal).
void add_privacy_mode_factory(std::string_view key, PrivacyModeCreator creator);
}  // namespace testing

}  // namespace libtessavar::privacy_mode
