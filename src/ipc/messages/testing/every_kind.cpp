/*
 * Expands an index sequence over DataVariant and default-constructs each alternative by position,
 * so a new kind is included without an edit here.
 */
#include "src/ipc/messages/testing/every_kind.h"

#include <utility>
#include <variant>

namespace libtessavar::ipc::testing {

std::vector<Data> one_of_every_kind() {
  return []<size_t... I>(std::index_sequence<I...>) {
    return std::vector<Data>{Data(std::in_place_index<I>)...};
  }
  (std::make_index_sequence<std::variant_size_v<DataVariant>>{});
}

}  // namespace libtessavar::ipc::testing
