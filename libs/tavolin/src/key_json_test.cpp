/*
 * Checks the JSON forms of keys and mouse buttons from both sides: tables of texts with the value
 * each must give or the refusal it must meet, tables of values with their exact text, and loops
 * that send each kind and button through writing and reading again. The cases run through small
 * helpers that parse or produce a whole JSON text.
 */
#include "libs/tavolin/src/key_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "libs/qel_common/src/json/testing/json_text.h"

namespace tavolin {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in Key's own namespace
// and not in the unnamed one below. Failures then show a key as its debug text.
void PrintTo(const Key& key, std::ostream* os) { *os << debug_text(key); }

namespace {

using qel_common::json::testing::read_json;
using qel_common::json::testing::write_json;

// Covers both shapes, exact case, and the borders of the content: one character given as an
// escape, as raw UTF-8 or as a surrogate pair, and raw codes from 0 to 65535 with the first value
// beyond each end refused.
TEST(KeyJson, Reading) {
  struct Case {
    std::string_view json;
    std::optional<Key> key;  // nothing: refused
  };
  const Case cases[] = {
      {R"("Alt")", KeyKind::Alt},
      {R"("F2")", KeyKind::F2},
      {R"("F10")", KeyKind::F10},
      {R"("RightAlt")", KeyKind::RightAlt},
      {R"("\u0041lt")", KeyKind::Alt},  // the name is matched once unescaped
      {R"("alt")", std::nullopt},
      {R"("ALT")", std::nullopt},
      {R"("Layout")", std::nullopt},  // needs its character
      {R"("Raw")", std::nullopt},     // needs its code
      {R"({"Alt":null})", KeyKind::Alt},
      {R"({"Alt":1})", std::nullopt},
      {R"({"Alt":null,"Tab":null})", std::nullopt},
      {R"({"Layout":"a","Layout":"b"})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"alt":null})", std::nullopt},
      {R"({"Layout":"a"})", Key::layout(U'a')},
      {R"({"Layout":"\""})", Key::layout(U'"')},
      {R"({"Layout":"\u00e9"})", Key::layout(U'\xE9')},
      {"{\"Layout\":\"\xC3\xA9\"}", Key::layout(U'\xE9')},
      {R"({"Layout":"\ud83d\ude00"})", Key::layout(U'\x1F600')},  // a pair is one character
      {"{\"Layout\":\"\xF0\x9F\x98\x80\"}", Key::layout(U'\x1F600')},
      {R"({"Layout":"\u0000"})", Key::layout(U'\0')},
      {R"({"Layout":"ab"})", std::nullopt},
      {R"({"Layout":""})", std::nullopt},
      {R"({"Layout":"\ud83d"})", std::nullopt},
      {R"({"Layout":65})", std::nullopt},
      {R"({"Layout":null})", std::nullopt},
      {R"({"Raw":0})", Key::raw(0)},
      {R"({"Raw":65535})", Key::raw(65535)},
      {R"({"Raw":65536})", std::nullopt},
      {R"({"Raw":-1})", std::nullopt},
      {R"({"Raw":1.0})", std::nullopt},
      {R"({"Raw":"36"})", std::nullopt},
      {R"({"Raw":null})", std::nullopt},
      {"0", std::nullopt},  // never named by its position
      {"27", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
      {R"(["Alt"])", std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the failing JSON text, as the cases share one assertion.
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_json<Key>(c.json), c.key);
  }
}

// Pins the exact output: a quote and a control character are escaped, while U+00E9 goes out as its
// two UTF-8 bytes.
TEST(KeyJson, Writing) {
  struct Case {
    Key key;
    std::string_view json;
  };
  const Case cases[] = {
      {KeyKind::Alt, R"("Alt")"},
      {KeyKind::F2, R"("F2")"},
      {Key::layout(U'a'), R"({"Layout":"a"})"},
      {Key::layout(U'"'), R"({"Layout":"\""})"},
      {Key::layout(U'\x1B'), R"({"Layout":"\u001b"})"},
      {Key::layout(U'\xE9'), "{\"Layout\":\"\xC3\xA9\"}"},
      {Key::raw(36), R"({"Raw":36})"},
      {Key::raw(65535), R"({"Raw":65535})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(write_json(c.key), c.json);
  }
}

// Walks the kinds by number, so a kind added along with KEY_KIND_COUNT is covered without a change
// here.
TEST(KeyJson, EveryKindRoundTrips) {
  for (int i = 0; i < KEY_KIND_COUNT; ++i) {
    const auto kind = static_cast<KeyKind>(i);
    // The contents are picked to expose losses: U+10FFFF is the highest code point and takes four
    // UTF-8 bytes, and 513 is 0x0201, which would read 1 if cut to eight bits and 258 with its
    // bytes swapped.
    const Key key = kind == KeyKind::Layout ? Key::layout(U'\x10FFFF')
                    : kind == KeyKind::Raw  ? Key::raw(513)
                                            : Key(kind);
    SCOPED_TRACE(debug_text(key));
    EXPECT_EQ(read_json<Key>(write_json(key)), key);
  }
}

// The object form is accepted only with null as its value, so {"Left":0} is refused although the
// name is right.
TEST(MouseButtonJson, ReadingAndWriting) {
  struct Case {
    std::string_view json;
    std::optional<MouseButton> button;
  };
  const Case cases[] = {
      {R"("Left")", MouseButton::Left},
      {R"({"Left":null})", MouseButton::Left},
      {R"("ScrollRight")", MouseButton::ScrollRight},
      {R"("left")", std::nullopt},
      {R"({"Left":0})", std::nullopt},
      {R"({"Left":null,"Right":null})", std::nullopt},
      {R"({})", std::nullopt},
      {"0", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_json<MouseButton>(c.json), c.button);
  }
  // Nine is the number of buttons, written out because the enum has no count constant; a new
  // button needs it raised.
  for (int i = 0; i < 9; ++i) {
    const auto button = static_cast<MouseButton>(i);
    EXPECT_EQ(write_json(button), "\"" + std::string(mouse_button_name(button)) + "\"");
    EXPECT_EQ(read_json<MouseButton>(write_json(button)), button);
  }
}

}  // namespace
}  // namespace tavolin
