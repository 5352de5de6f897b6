/*
 * Converts a privacy-mode end state to and from its tagged JSON form. Empty types carry the names,
 * and a variant's index stands in for the enum's number.
 */
#include "src/privacy_mode/privacy_mode_state.h"

#include <cstddef>
#include <string_view>
#include <variant>

#include "src/ipc/json/tagged.h"

namespace libtessavar::privacy_mode {
namespace {

// The states as kinds of the tagged family, in the enum's order.
struct OffSucceeded {
  static constexpr std::string_view TAG = "OffSucceeded";
};
struct OffByPeer {
  static constexpr std::string_view TAG = "OffByPeer";
};
struct OffUnknown {
  static constexpr std::string_view TAG = "OffUnknown";
};
using Kinds = std::variant<OffSucceeded, OffByPeer, OffUnknown>;

// Indexed by the enum's number, so enum, `Kinds` and this array must keep one order: OffByPeer is
// 1 and picks the second element.
constexpr Kinds KINDS[] = {OffSucceeded{}, OffByPeer{}, OffUnknown{}};

}  // namespace

qel_common::Result<void> read_value(qel_common::json::Reader& r, PrivacyModeState& out) {
  Kinds kind;
  if (auto ok = ipc::read_tagged(r, kind, "PrivacyModeState"); !ok) return ok;
  // Reached only after a successful read, so a failed one leaves `out` untouched.
  out = static_cast<PrivacyModeState>(kind.index());
  return {};
}

void write_value(qel_common::json::Writer& w, PrivacyModeState state) {
  ipc::write_tagged(w, KINDS[static_cast<size_t>(state)]);
}

}  // namespace libtessavar::privacy_mode
