// The input simulator's key and mouse-button vocabulary, with their names and a key's debug
// text. The order of the kinds is fixed: keyboard and mouse messages and the platform's key-code
// tables index by it. Their JSON forms are in key_json.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavolin {

// clang-format off
enum class KeyKind : uint8_t {
  Alt, Backspace, CapsLock, Command, Control, Delete, DownArrow, End, Escape,
  F1, F10, F11, F12, F2, F3, F4, F5, F6, F7, F8, F9,  // F10 to F12 follow F1 directly
  Home, LeftArrow, Meta, Option, PageDown, PageUp, Return, RightArrow, Shift, Space, Super, Tab,
  UpArrow, Windows,
  Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
  Cancel, Clear, Pause, Kana, Hangul, Junja, Final, Hanja, Kanji, Convert, Select, Print, Execute,
  Snapshot, Insert, Help, Sleep, Separator,
  VolumeUp, VolumeDown, Mute, Scroll, NumLock, RWin, Apps, Multiply, Add, Subtract, Decimal,
  Divide, Equals, NumpadEnter, RightShift, RightControl, RightAlt,
  Layout,  // carries one character
  Raw,     // carries a 16-bit platform key code
};
// clang-format on

inline constexpr int KEY_KIND_COUNT = 82;

// A key: one of the kinds without content, a layout character or a raw code. Small and copied
// freely.
class Key {
 public:
  // Kind 0, Alt, as a zero-initialised kind would be.
  constexpr Key() : Key(KeyKind::Alt) {}
  // `kind` is neither Layout nor Raw; those are made by `layout` (a Unicode scalar value) and
  // `raw`.
  constexpr Key(KeyKind kind) : kind_(kind) {}  // NOLINT: a plain kind is a key
  static constexpr Key layout(char32_t character) { return Key(KeyKind::Layout, character); }
  static constexpr Key raw(uint16_t code) { return Key(KeyKind::Raw, code); }

  constexpr KeyKind kind() const { return kind_; }
  // The character of a Layout key, the code of a Raw key, 0 for the other kinds.
  constexpr char32_t character() const { return value_; }
  constexpr uint16_t raw_code() const { return static_cast<uint16_t>(value_); }

  friend constexpr bool operator==(const Key&, const Key&) = default;

 private:
  constexpr Key(KeyKind kind, char32_t value) : kind_(kind), value_(value) {}

  KeyKind kind_;
  char32_t value_ = 0;
};

// "Alt", "F10", "Layout", "Raw", ...
std::string_view key_kind_name(KeyKind kind);
// The kind with exactly this name (case matters), Layout and Raw included.
std::optional<KeyKind> key_kind_from_name(std::string_view name);

// The kind's name; Layout('c') with the character as a character literal (a quote, a backslash,
// tab, CR, LF and NUL escaped, characters that do not print and combining marks as \u{hex});
// Raw(36).
std::string debug_text(const Key& key);

enum class MouseButton : uint8_t {
  Left,
  Middle,
  Right,
  Back,
  Forward,
  ScrollUp,
  ScrollDown,
  ScrollLeft,
  ScrollRight,
};

std::string_view mouse_button_name(MouseButton button);
std::optional<MouseButton> mouse_button_from_name(std::string_view name);

}  // namespace tavolin
