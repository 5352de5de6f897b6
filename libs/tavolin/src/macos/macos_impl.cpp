#include "libs/tavolin/src/macos/macos_impl.h"

#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "libs/hostos/gui_application.h"
#include "libs/hostos/keyboard_layouts.h"
#include "libs/qel_common/src/log/log.h"

namespace tavolin::macos::macos_impl {
namespace {

constexpr char kLogTarget[] = "tavolin::macos::macos_impl";

// Key translation as the layout shows the key, with no modifiers held.
constexpr uint32_t NO_MODIFIERS = 0;
constexpr uint32_t TRANSLATE_OPTIONS = 0x80000000;
// Counted in UTF-16 units, so there is room for two surrogate pairs.
constexpr size_t MAX_TRANSLATED_UNITS = 4;
// Layout maps cover the keys of a standard keyboard.
constexpr uint16_t LAYOUT_KEY_CODES = 128;
// Longer input source ids do not fit the buffer the id is read into.
constexpr size_t MAX_SOURCE_ID_BYTES = 255;
// The same value as 0x67, which key_to_keycode returns for F11.
constexpr uint16_t FN_KEY_CODE = 103;

// Rounds towards zero; values beyond the range give its end, so a platform's odd answer can
// never be undefined behaviour.
uint32_t saturating_u32(double value) {
  // Written as a negated comparison so that NaN, for which every ordering comparison is false,
  // gives 0 as well.
  if (!(value > 0)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(value);
}

// Asks the system for the interval in seconds and converts it: 0.25 becomes 250.
uint32_t system_double_click_interval_ms() {
  std::optional<double> seconds;
  try {
    seconds = hostos::gui_application().double_click_interval();
  } catch (const hostos::PlatformException&) {
    std::abort();  // the framework failing here leaves nothing sensible to go on with
  }
  // No answer, zero, a negative value and NaN all fall back to half a second.
  if (!seconds || !(*seconds > 0)) return 500;
  uint32_t ms = saturating_u32(*seconds * 1000);
  QEL_INFO(kLogTarget, "double click interval: {}ms", ms);
  return ms;
}

// The first character of text that decodes whole as UTF-16; none for empty or broken text.
std::optional<char32_t> first_character(const std::u16string& text) {
  std::optional<char32_t> first;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    char32_t c = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate must be followed by a low one; the length test comes first so that the
      // next unit exists when it is read.
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment consumes the
      // low half, so the loop does not meet it alone.
      c = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    }
    if (!first) first = c;
  }
  return first;
}

// The current source that carries key-layout data, tried in the system's order of preference;
// the caller releases it.
std::optional<hostos::InputSourceRef> current_layout_source() {
  // The sources are tried through member pointers in one loop, so all three follow the same
  // ownership rule: the one returned passes to the caller, and one without layout data is released
  // before the next is tried.
  hostos::KeyboardLayouts& layouts = hostos::keyboard_layouts();
  using Copy = std::optional<hostos::InputSourceRef> (hostos::KeyboardLayouts::*)();
  for (Copy copy : {&hostos::KeyboardLayouts::copy_current_keyboard_source,
                    &hostos::KeyboardLayouts::copy_current_keyboard_layout_source,
                    &hostos::KeyboardLayouts::copy_current_ascii_capable_layout_source}) {
    std::optional<hostos::InputSourceRef> source = (layouts.*copy)();
    if (!source) continue;
    if (layouts.has_key_layout(*source)) return source;
    layouts.release(*source);
  }
  return std::nullopt;
}

// Each key code's character under the layout; a dead key's state carries from one key to the
// next, as it would while typing the keys in order.
std::unordered_map<char32_t, uint16_t> build_keyboard_map(hostos::InputSourceRef source) {
  hostos::KeyboardLayouts& layouts = hostos::keyboard_layouts();
  const uint32_t keyboard_type = layouts.keyboard_type();
  std::unordered_map<char32_t, uint16_t> map;
  uint32_t dead_key_state = 0;
  std::u16string text;
  for (uint16_t code = 0; code < LAYOUT_KEY_CODES; ++code) {
    // A failed translation leaves `text` as the key before left it: that key's character, not
    // this key's. The key is left out.
    if (layouts.translate(source, code, hostos::KEY_ACTION_DISPLAY, NO_MODIFIERS, keyboard_type,
                          TRANSLATE_OPTIONS, dead_key_state, MAX_TRANSLATED_UNITS,
                          text) != hostos::TRANSLATE_SUCCESS) {
      continue;
    }
    if (auto c = first_character(text)) map[*c] = code;  // a later key wins
  }
  return map;
}

}  // namespace

Tavolin::Tavolin() {
  // Read once here, so a later change of the system setting does not reach an existing object.
  double_click_interval_ms_ = system_double_click_interval_ms();
  event_source_ = hostos::events().create_source(hostos::EventSourceState::CombinedSession);
}

// Several kinds share a code where they mean the same key, such as Alt and Option, or Command,
// Meta, Super and Windows. The kinds with no counterpart give NO_KEY_CODE, which callers have to
// expect.
uint16_t Tavolin::key_to_keycode(const Key& key) {
  switch (key.kind()) {
    case KeyKind::Layout:
      return map_key_board(key.character());
    case KeyKind::Raw:
      return key.raw_code();
    case KeyKind::Alt:
    case KeyKind::Option:
      return 0x3A;
    case KeyKind::Backspace:
      return 0x33;
    case KeyKind::CapsLock:
      return 0x39;
    case KeyKind::Command:
    case KeyKind::Meta:
    case KeyKind::Super:
    case KeyKind::Windows:
      return 0x37;
    case KeyKind::Control:
      return 0x3B;
    case KeyKind::Delete:
      return 0x75;
    case KeyKind::DownArrow:
      return 0x7D;
    case KeyKind::LeftArrow:
      return 0x7B;
    case KeyKind::RightArrow:
      return 0x7C;
    case KeyKind::UpArrow:
      return 0x7E;
    case KeyKind::End:
      return 0x77;
    case KeyKind::Home:
      return 0x73;
    case KeyKind::PageDown:
      return 0x79;
    case KeyKind::PageUp:
      return 0x74;
    case KeyKind::Escape:
      return 0x35;
    case KeyKind::F1:
      return 0x7A;
    case KeyKind::F2:
      return 0x78;
    case KeyKind::F3:
      return 0x63;
    case KeyKind::F4:
      return 0x76;
    case KeyKind::F5:
      return 0x60;
    case KeyKind::F6:
      return 0x61;
    case KeyKind::F7:
      return 0x62;
    case KeyKind::F8:
      return 0x64;
    case KeyKind::F9:
      return 0x65;
    case KeyKind::F10:
      return 0x6D;
    case KeyKind::F11:
      return 0x67;
    case KeyKind::F12:
      return 0x6F;
    case KeyKind::Return:
      return 0x24;
    case KeyKind::Shift:
      return 0x38;
    case KeyKind::RightShift:
      return 0x3C;
    case KeyKind::Space:
      return 0x31;
    case KeyKind::Tab:
      return 0x30;
    case KeyKind::Numpad0:
    case KeyKind::Numpad1:
    case KeyKind::Numpad2:
    case KeyKind::Numpad3:
    case KeyKind::Numpad4:
    case KeyKind::Numpad5:
    case KeyKind::Numpad6:
    case KeyKind::Numpad7:
      // The first eight digits are consecutive: Numpad3 gives 0x52 + 3 = 0x55 and Numpad7 gives
      // 0x59. Numpad8 is 0x5B, not 0x5A, so the last two digits need cases of their own.
      return static_cast<uint16_t>(
          0x52 + (static_cast<int>(key.kind()) - static_cast<int>(KeyKind::Numpad0)));
    case KeyKind::Numpad8:
      return 0x5B;
    case KeyKind::Numpad9:
      return 0x5C;
    case KeyKind::Clear:
    case KeyKind::NumLock:
      return 0x47;
    case KeyKind::Snapshot:
      return 0x69;
    case KeyKind::Help:
      return 0x72;
    case KeyKind::VolumeUp:
      return 0x48;
    case KeyKind::VolumeDown:
      return 0x49;
    case KeyKind::Mute:
      return 0x4A;
    case KeyKind::RWin:
      return 0x36;
    case KeyKind::Multiply:
      return 0x43;
    case KeyKind::Add:
      return 0x45;
    case KeyKind::Subtract:
      return 0x4E;
    case KeyKind::Decimal:
      return 0x41;
    case KeyKind::Divide:
      return 0x4B;
    case KeyKind::Equals:
      return 0x51;
    case KeyKind::NumpadEnter:
      return 0x4C;
    case KeyKind::RightControl:
      return 0x3E;
    case KeyKind::RightAlt:
      return 0x3D;
    case KeyKind::Cancel:
    case KeyKind::Pause:
    case KeyKind::Kana:
    case KeyKind::Hangul:
    case KeyKind::Junja:
    case KeyKind::Final:
    case KeyKind::Hanja:
    case KeyKind::Kanji:
    case KeyKind::Convert:
    case KeyKind::Select:
    case KeyKind::Print:
    case KeyKind::Execute:
    case KeyKind::Insert:
    case KeyKind::Sleep:
    case KeyKind::Separator:
    case KeyKind::Scroll:
    case KeyKind::Apps:
      // Listed one by one instead of under a default label, so a compiler that warns about
      // unhandled enumerators can point out a new kind.
      return NO_KEY_CODE;
  }
  // Reached only by a value that is none of the enumerators.
  return NO_KEY_CODE;
}

// Looks the character up in the current layout and falls back to the US table when there is no
// usable source, no usable id, or no key for the character. The source is fetched on each call, so
// a switch of layout takes effect with the next key.
uint16_t Tavolin::map_key_board(char32_t c) {
  // The keys of these sit where the US layout has them on the layouts people use.
  if ((c >= U'0' && c <= U'9') || c == U'-' || c == U'=' || c == U'.' || c == U'/') {
    return map_key_board_en(c);
  }
  std::optional<hostos::InputSourceRef> source = current_layout_source();
  if (!source) return map_key_board_en(c);
  hostos::KeyboardLayouts& layouts = hostos::keyboard_layouts();
  std::optional<std::string> id = layouts.source_id(*source);
  if (!id || id->size() > MAX_SOURCE_ID_BYTES) {
    // This early return needs its own release, as the one further down is not reached.
    layouts.release(*source);
    return map_key_board_en(c);
  }
  auto maps = keyboard_maps_.find(*id);
  if (maps == keyboard_maps_.end()) {
    QEL_INFO(kLogTarget, "Create keyboard map for {}", *id);
    // Built while the source is still held, since the translation reads the layout from it. The
    // map then stays for the life of the object, and later calls with this id reuse it.
    maps = keyboard_maps_.emplace(*id, build_keyboard_map(*source)).first;
  }
  // From here on only the stored map is used, so the source can go.
  layouts.release(*source);
  auto found = maps->second.find(c);
  return found == maps->second.end() ? map_key_board_en(c) : found->second;
}

// Knows the unshifted characters of a US keyboard only. A capital letter lies within the table's
// bounds but has no entry, so it gives NO_KEY_CODE.
uint16_t Tavolin::map_key_board_en(char32_t c) {
  static constexpr char32_t FIRST = U'\'';
  // clang-format off
  static constexpr std::pair<char32_t, uint16_t> KEYS[] = {
      {U'\'', 39}, {U',', 43}, {U'-', 27}, {U'.', 47}, {U'/', 44}, {U'0', 29}, {U'1', 18},
      {U'2', 19},  {U'3', 20}, {U'4', 21}, {U'5', 23}, {U'6', 22}, {U'7', 26}, {U'8', 28},
      {U'9', 25},  {U';', 41}, {U'=', 24}, {U'[', 33}, {U'\\', 42}, {U']', 30}, {U'`', 50},
      {U'a', 0},   {U'b', 11}, {U'c', 8},  {U'd', 2},  {U'e', 14}, {U'f', 3},  {U'g', 5},
      {U'h', 4},   {U'i', 34}, {U'j', 38}, {U'k', 40}, {U'l', 37}, {U'm', 46}, {U'n', 45},
      {U'o', 31},  {U'p', 35}, {U'q', 12}, {U'r', 15}, {U's', 1},  {U't', 17}, {U'u', 32},
      {U'v', 9},   {U'w', 13}, {U'x', 7},  {U'y', 16}, {U'z', 6},
  };
  // clang-format on
  static constexpr auto TABLE = [] {
    // Covers the apostrophe, 39, to z, 122, which makes 84 entries indexed by the distance from
    // the apostrophe.
    std::array<uint16_t, U'z' - FIRST + 1> table{};
    // The gaps need an explicit filler, because the zero they would otherwise hold is the real
    // code of the letter a.
    table.fill(NO_KEY_CODE);
    for (auto [character, code] : KEYS) table[character - FIRST] = code;
    return table;
  }();
  // Keeps the index inside the table; without the lower bound the unsigned subtraction would wrap
  // to a huge index.
  if (c < FIRST || c > U'z') return NO_KEY_CODE;
  return TABLE[c - FIRST];
}

// Works on its own copy of the event, so the caller's event keeps its flags and user data. With
// `ignore_flags` set, the event goes out with the flags it came with.
void Tavolin::post(uint64_t flags, bool ignore_flags, hostos::Event event, uint16_t key_code) {
  // Key code 103 keeps its own flags when there are none to put.
  const bool put_flags = key_code == FN_KEY_CODE ? !ignore_flags && flags != 0 : !ignore_flags;
  // For key code 103 a `flags` of 0 leaves the event's flags alone, while for other codes 0 clears
  // them.
  if (put_flags) event.flags = flags;
  // Has to be set before posting, so that the event carries the mark when it is delivered.
  event.set_integer_field(hostos::EventField::SourceUserData, SELF_INJECTED_EVENT_MARK);
  hostos::events().post(hostos::TapLocation::Hid, event);
}

}  // namespace tavolin::macos::macos_impl
