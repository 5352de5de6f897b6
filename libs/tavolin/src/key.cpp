/*
 * Translates keys and mouse buttons to and from their names, and renders a key for logs. Two
 * tables hold the names in enum order, so a name is found by indexing with the enum value, and a
 * value by searching for the name and casting its position back. The debug text builds on the same
 * names and adds the content of layout and raw keys.
 */
#include "libs/tavolin/src/key.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "libs/qel_common/src/utf8.h"
#include "libs/tavolin/src/escaped_chars.h"

namespace tavolin {
namespace {

// Entry i names the kind with value i, so a new or moved kind needs the same change here. The
// compiler rejects too many names, but too few would leave empty ones at the end.
constexpr std::array<std::string_view, KEY_KIND_COUNT> KEY_NAMES = {
    "Alt",        "Backspace",    "CapsLock", "Command", "Control",  "Delete",  "DownArrow",
    "End",        "Escape",       "F1",       "F10",     "F11",      "F12",     "F2",
    "F3",         "F4",           "F5",       "F6",      "F7",       "F8",      "F9",
    "Home",       "LeftArrow",    "Meta",     "Option",  "PageDown", "PageUp",  "Return",
    "RightArrow", "Shift",        "Space",    "Super",   "Tab",      "UpArrow", "Windows",
    "Numpad0",    "Numpad1",      "Numpad2",  "Numpad3", "Numpad4",  "Numpad5", "Numpad6",
    "Numpad7",    "Numpad8",      "Numpad9",  "Cancel",  "Clear",    "Pause",   "Kana",
    "Hangul",     "Junja",        "Final",    "Hanja",   "Kanji",    "Convert", "Select",
    "Print",      "Execute",      "Snapshot", "Insert",  "Help",     "Sleep",   "Separator",
    "VolumeUp",   "VolumeDown",   "Mute",     "Scroll",  "NumLock",  "RWin",    "Apps",
    "Multiply",   "Add",          "Subtract", "Decimal", "Divide",   "Equals",  "NumpadEnter",
    "RightShift", "RightControl", "RightAlt", "Layout",  "Raw",
};

constexpr std::array<std::string_view, 9> MOUSE_BUTTON_NAMES = {
    "Left",     "Middle",     "Right",      "Back",        "Forward",
    "ScrollUp", "ScrollDown", "ScrollLeft", "ScrollRight",
};

// Compares whole names one by one and turns the position of the match into the enum value: "F10"
// stands at index 10, which is KeyKind::F10. This holds only while the table and the enum share
// one order.
template <typename Enum, size_t N>
std::optional<Enum> find_name(const std::array<std::string_view, N>& names, std::string_view name) {
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) {
    return std::nullopt;
  }
  return static_cast<Enum>(found - names.begin());
}

// The character between single quotes, escaped so that the log line shows exactly which
// character it was.
std::string char_literal(char32_t c) {
  std::string out = "'";
  switch (c) {
    case U'\t':
      out += "\\t";
      break;
    case U'\r':
      out += "\\r";
      break;
    case U'\n':
      out += "\\n";
      break;
    case U'\0':
      out += "\\0";
      break;
    case U'\'':
    // Both would be misread inside the quotes, so a backslash goes before the character itself.
    case U'\\':
      out += '\\';
      qel_common::utf8::append_char(out, c);
      break;
    default:
      if (is_escaped_in_char_literal(c)) {
        out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
      } else {
        qel_common::utf8::append_char(out, c);
      }
  }
  out += '\'';
  return out;
}

}  // namespace

// The index is not checked, so the kind must be one of the enumerators.
std::string_view key_kind_name(KeyKind kind) { return KEY_NAMES[static_cast<size_t>(kind)]; }

std::optional<KeyKind> key_kind_from_name(std::string_view name) {
  return find_name<KeyKind>(KEY_NAMES, name);
}

std::string debug_text(const Key& key) {
  switch (key.kind()) {
    case KeyKind::Layout:
      return "Layout(" + char_literal(key.character()) + ")";
    case KeyKind::Raw:
      return fmt::format("Raw({})", key.raw_code());
    default:
      return std::string(key_kind_name(key.kind()));
  }
}

std::string_view mouse_button_name(MouseButton button) {
  return MOUSE_BUTTON_NAMES[static_cast<size_t>(button)];
}

std::optional<MouseButton> mouse_button_from_name(std::string_view name) {
  return find_name<MouseButton>(MOUSE_BUTTON_NAMES, name);
}

}  // namespace tavolin
