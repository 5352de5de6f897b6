/*
 * Lays out compact JSON in one pass over its characters, with the nesting depth as the only state
 * kept between them. Strings are stepped over whole, so each bracket, comma or colon that reaches
 * the switch is structure.
 */
#include "libs/qel_common/src/json/pretty.h"

namespace qel_common::json {
namespace {

void new_line(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

}  // namespace

std::string pretty(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() * 2);
  int depth = 0;
  for (size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    switch (c) {
      case '"': {
        // Copied whole: a string's brackets, commas and colons are text, not structure.
        size_t end = i + 1;
        while (end < compact.size() && compact[end] != '"') end += compact[end] == '\\' ? 2 : 1;
        // `end` is on the closing quote; the loop's own step then moves past it.
        out.append(compact.substr(i, end + 1 - i));
        i = end;
        break;
      }
      case '{':
      case '[':
        out += c;
        if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
          out += compact[++i];
        } else {
          new_line(out, ++depth);
        }
        break;
      case '}':
      case ']':
        // The depth drops first, so the closer lines up with its opening line.
        new_line(out, --depth);
        out += c;
        break;
      case ',':
        out += c;
        new_line(out, depth);
        break;
      case ':':
        out += ": ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace qel_common::json
