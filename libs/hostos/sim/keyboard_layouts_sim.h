// The in-memory input sources: each of the three "current" sources is a layout of the test's
// choosing or none. Two layouts come ready made: the US layout and a test layout with one dead
// key (the apostrophe key gives an acute accent that composes with the next vowel).
// Any thread may call any method.
#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "libs/hostos/keyboard_layouts.h"

namespace hostos::sim {

struct SimKeyLayout {
  std::map<uint16_t, std::u16string> keys;  // key code to the text it gives
  std::optional<uint16_t> dead_key;
  char16_t dead_accent = 0;                   // what the dead key gives on its own
  std::map<char16_t, char16_t> compositions;  // base character to the composed one

  static SimKeyLayout us();
  static SimKeyLayout dead_key_test();
};

struct SimInputSource {
  std::optional<std::string> id;
  std::optional<SimKeyLayout> layout;  // none: a source without key-layout data

  static SimInputSource us();             // "com.apple.keylayout.US"
  static SimInputSource dead_key_test();  // "org.example.keylayout.DeadKeyTest"
};

class SimKeyboardLayouts : public KeyboardLayouts {
 public:
  SimKeyboardLayouts();

  std::optional<InputSourceRef> copy_current_keyboard_source() override;
  std::optional<InputSourceRef> copy_current_keyboard_layout_source() override;
  std::optional<InputSourceRef> copy_current_ascii_capable_layout_source() override;
  void release(InputSourceRef source) override;
  bool has_key_layout(InputSourceRef source) override;
  std::optional<std::string> source_id(InputSourceRef source) override;
  uint32_t keyboard_type() override;
  int32_t translate(InputSourceRef source, uint16_t key_code, uint16_t action,
                    uint32_t modifier_state, uint32_t keyboard_type, uint32_t options,
                    uint32_t& dead_key_state, size_t max_length, std::u16string& out) override;

  // All three current sources at once, or each on its own.
  void use(SimInputSource source);
  void set_current_sources(std::optional<SimInputSource> keyboard,
                           std::optional<SimInputSource> layout,
                           std::optional<SimInputSource> ascii_capable);
  // References handed out and not yet released.
  size_t unreleased_sources() const;
  size_t translate_calls() const;
  // From now on translating `key_code` fails with `status` (TRANSLATE_SUCCESS lifts it). A
  // failed translate, like the platform's, leaves the caller's text and dead-key state as
  // they were.
  void fail_translate(uint16_t key_code, int32_t status);

 private:
  std::optional<InputSourceRef> copy(const std::optional<SimInputSource>& source);
  // Needs mu_; aborts on a handle never handed out or already released.
  const SimInputSource& source(InputSourceRef ref) const;

  mutable std::mutex mu_;
  std::optional<SimInputSource> keyboard_;               // guarded by mu_
  std::optional<SimInputSource> layout_;                 // guarded by mu_
  std::optional<SimInputSource> ascii_capable_;          // guarded by mu_
  std::map<InputSourceRef, SimInputSource> handed_out_;  // guarded by mu_
  InputSourceRef next_ref_ = 1;                          // guarded by mu_
  size_t translate_calls_ = 0;                           // guarded by mu_
  std::map<uint16_t, int32_t> failing_keys_;             // guarded by mu_
};

}  // namespace hostos::sim
