/*
 * Formats a time span with integer arithmetic alone, so the fraction is exact and never rounded.
 */
#include "src/common/elapsed_text.h"

#include <fmt/format.h>

#include <cstdint>
#include <iterator>

namespace libtessavar::common {

std::string elapsed_text(std::chrono::nanoseconds elapsed) {
  struct Unit {
    int64_t nanoseconds;
    int fraction_digits;
    const char* name;
  };
  static constexpr Unit UNITS[] = {
      {1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "\u00b5s"}, {1, 0, "ns"}};
  // A span the monotonic clock gives is never negative; count one as nothing.
  const int64_t count = elapsed.count() < 0 ? 0 : elapsed.count();
  // Zero reaches no unit in the table and keeps this default.
  const Unit* unit = &UNITS[std::size(UNITS) - 1];
  for (const Unit& larger : UNITS) {
    if (count >= larger.nanoseconds) {
      unit = &larger;
      break;
    }
  }
  std::string text = fmt::format("{}", count / unit->nanoseconds);
  if (const int64_t rest = count % unit->nanoseconds; rest != 0) {
    // The padding keeps the place value: 61'000'000'001 leaves a rest of 1, written "000000001".
    std::string fraction = fmt::format("{:0{}}", rest, unit->fraction_digits);
    // The rest is not zero, so a digit other than '0' is found.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += '.' + fraction;
  }
  return text + unit->name;
}

}  // namespace libtessavar::common
