#include "libs/hostos/sim/keyboard_layouts_sim.h"

#include <cstdlib>
#include <utility>

namespace hostos {

std::unique_ptr<KeyboardLayouts> KeyboardLayouts::create() {
  return std::make_unique<sim::SimKeyboardLayouts>();
}

namespace sim {
namespace {

// The US layout's unshifted keys, by macOS virtual key code.
constexpr std::pair<uint16_t, char16_t> US_KEYS[] = {
    {0, u'a'},   {1, u's'},  {2, u'd'},  {3, u'f'},   {4, u'h'},  {5, u'g'},   {6, u'z'},
    {7, u'x'},   {8, u'c'},  {9, u'v'},  {11, u'b'},  {12, u'q'}, {13, u'w'},  {14, u'e'},
    {15, u'r'},  {16, u'y'}, {17, u't'}, {18, u'1'},  {19, u'2'}, {20, u'3'},  {21, u'4'},
    {22, u'6'},  {23, u'5'}, {24, u'='}, {25, u'9'},  {26, u'7'}, {27, u'-'},  {28, u'8'},
    {29, u'0'},  {30, u']'}, {31, u'o'}, {32, u'u'},  {33, u'['}, {34, u'i'},  {35, u'p'},
    {36, u'\r'}, {37, u'l'}, {38, u'j'}, {39, u'\''}, {40, u'k'}, {41, u';'},  {42, u'\\'},
    {43, u','},  {44, u'/'}, {45, u'n'}, {46, u'm'},  {47, u'.'}, {48, u'\t'}, {49, u' '},
    {50, u'`'},
};

constexpr uint16_t APOSTROPHE_KEY = 39;
constexpr uint32_t ANSI_KEYBOARD = 40;
constexpr uint32_t DEAD_KEY_PENDING = 1;

}  // namespace

SimKeyLayout SimKeyLayout::us() {
  SimKeyLayout layout;
  // Codes missing from the table, such as 10, stay out of the map; with no accent pending,
  // translate answers them with empty text and success.
  for (auto [code, character] : US_KEYS) layout.keys[code] = std::u16string(1, character);
  return layout;
}

SimKeyLayout SimKeyLayout::dead_key_test() {
  SimKeyLayout layout = us();
  // Y and Z change places, as on several European layouts, so a map built from this layout
  // differs from the US one in more than the dead key.
  layout.keys[6] = u"y";
  layout.keys[16] = u"z";
  // The key's text now comes from dead_accent: translate tests for the dead key before it uses an
  // entry of keys, so one left here would never show.
  layout.keys.erase(APOSTROPHE_KEY);
  layout.dead_key = APOSTROPHE_KEY;
  layout.dead_accent = u'\u00B4';
  // Space composes to the bare accent, so 39 then 49 gives a single U+00B4 instead of the accent
  // followed by a space.
  layout.compositions = {{u'a', u'\u00E1'}, {u'e', u'\u00E9'}, {u'i', u'\u00ED'},
                         {u'o', u'\u00F3'}, {u'u', u'\u00FA'}, {u' ', u'\u00B4'}};
  return layout;
}

SimInputSource SimInputSource::us() { return {"com.apple.keylayout.US", SimKeyLayout::us()}; }

SimInputSource SimInputSource::dead_key_test() {
  return {"org.example.keylayout.DeadKeyTest", SimKeyLayout::dead_key_test()};
}

SimKeyboardLayouts::SimKeyboardLayouts() { use(SimInputSource::us()); }

// Callers hold mu_, since this advances next_ref_ and writes the table. An empty slot gives
// nullopt and uses up no number; copying one slot twice gives two handles, each needing its own
// release.
std::optional<InputSourceRef> SimKeyboardLayouts::copy(
    const std::optional<SimInputSource>& current) {
  if (!current) return std::nullopt;
  InputSourceRef ref = next_ref_++;
  handed_out_.emplace(ref, *current);
  return ref;
}

std::optional<InputSourceRef> SimKeyboardLayouts::copy_current_keyboard_source() {
  std::lock_guard lock(mu_);
  return copy(keyboard_);
}

std::optional<InputSourceRef> SimKeyboardLayouts::copy_current_keyboard_layout_source() {
  std::lock_guard lock(mu_);
  return copy(layout_);
}

std::optional<InputSourceRef> SimKeyboardLayouts::copy_current_ascii_capable_layout_source() {
  std::lock_guard lock(mu_);
  return copy(ascii_capable_);
}

const SimInputSource& SimKeyboardLayouts::source(InputSourceRef ref) const {
  auto it = handed_out_.find(ref);
  if (it == handed_out_.end()) std::abort();
  // The reference points into the map entry, so it is good only while the caller keeps mu_ and the
  // entry is not erased.
  return it->second;
}

void SimKeyboardLayouts::release(InputSourceRef ref) {
  std::lock_guard lock(mu_);
  // Called only for its abort on an unknown or already released handle, which erase alone would
  // silently ignore.
  source(ref);
  handed_out_.erase(ref);
}

bool SimKeyboardLayouts::has_key_layout(InputSourceRef ref) {
  std::lock_guard lock(mu_);
  return source(ref).layout.has_value();
}

std::optional<std::string> SimKeyboardLayouts::source_id(InputSourceRef ref) {
  std::lock_guard lock(mu_);
  return source(ref).id;
}

uint32_t SimKeyboardLayouts::keyboard_type() { return ANSI_KEYBOARD; }

int32_t SimKeyboardLayouts::translate(InputSourceRef ref, uint16_t key_code, uint16_t action,
                                      uint32_t, uint32_t, uint32_t options,
                                      uint32_t& dead_key_state, size_t max_length,
                                      std::u16string& out) {
  std::lock_guard lock(mu_);
  ++translate_calls_;
  const SimInputSource& input = source(ref);
  if (auto failing = failing_keys_.find(key_code); failing != failing_keys_.end()) {
    return failing->second;
  }
  if (!input.layout || action > KEY_ACTION_DISPLAY) return TRANSLATE_PARAM_ERROR;
  out.clear();
  if (action == KEY_ACTION_UP) return TRANSLATE_SUCCESS;
  const SimKeyLayout& layout = *input.layout;
  bool dead_keys = (options & TRANSLATE_NO_DEAD_KEYS) == 0;
  bool is_dead = layout.dead_key == key_code;

  std::u16string text;
  if (dead_key_state == DEAD_KEY_PENDING) {
    dead_key_state = 0;
    auto it = layout.keys.find(key_code);
    std::u16string base = is_dead ? std::u16string() : it == layout.keys.end() ? u"" : it->second;
    auto composed =
        base.size() == 1 ? layout.compositions.find(base[0]) : layout.compositions.end();
    if (composed != layout.compositions.end()) {
      text = std::u16string(1, composed->second);
    } else {
      text = std::u16string(1, layout.dead_accent) + base;
    }
  } else if (is_dead && dead_keys) {
    dead_key_state = DEAD_KEY_PENDING;
  } else if (is_dead) {
    text = std::u16string(1, layout.dead_accent);
  } else if (auto it = layout.keys.find(key_code); it != layout.keys.end()) {
    text = it->second;
  }
  out = text.substr(0, max_length);
  return TRANSLATE_SUCCESS;
}

void SimKeyboardLayouts::use(SimInputSource source) { set_current_sources(source, source, source); }

void SimKeyboardLayouts::set_current_sources(std::optional<SimInputSource> keyboard,
                                             std::optional<SimInputSource> layout,
                                             std::optional<SimInputSource> ascii_capable) {
  std::lock_guard lock(mu_);
  keyboard_ = std::move(keyboard);
  layout_ = std::move(layout);
  ascii_capable_ = std::move(ascii_capable);
}

size_t SimKeyboardLayouts::unreleased_sources() const {
  std::lock_guard lock(mu_);
  return handed_out_.size();
}

size_t SimKeyboardLayouts::translate_calls() const {
  std::lock_guard lock(mu_);
  return translate_calls_;
}

void SimKeyboardLayouts::fail_translate(uint16_t key_code, int32_t status) {
  std::lock_guard lock(mu_);
  if (status == TRANSLATE_SUCCESS) {
    failing_keys_.erase(key_code);
  } else {
    failing_keys_[key_code] = status;
  }
}

}  // namespace sim
}  // namespace hostos
