/*
 * Reads and writes keys and mouse buttons as JSON. Both readers share one parser for the two
 * accepted shapes, a bare name or an object with one member, and hand it a callback that resolves
 * the name and consumes the member's value. The writers give a bare name to whatever has no
 * content, so a key read from the object form with null is written back in the short form.
 */
#include "libs/tavolin/src/key_json.h"

#include <optional>
#include <string>
#include <string_view>

#include "libs/qel_common/src/utf8.h"

namespace tavolin {
namespace {

using qel_common::Error;
using qel_common::Result;
using qel_common::json::Reader;
using qel_common::json::Type;

// Reads a bare name, or an object with exactly one member. `on_name(name, content)` gets the
// name (valid only until it next uses the reader) and, for the object form, the reader
// positioned at the member's value, which it must read; for a bare name `content` is null.
template <typename OnName>
Result<void> read_name_form(Reader& r, OnName on_name) {
  auto type = r.peek();
  if (!type) return type.error();
  if (*type == Type::String) {
    auto name = r.read_string_view();
    if (!name) return name.error();
    return on_name(*name, nullptr);
  }
  if (*type != Type::Object) return Error("a name or a one-member object was expected");
  if (auto ok = r.begin_object(); !ok) return ok;
  std::string_view name;
  auto more = r.next_member(name);
  if (!more) return more.error();
  if (!*more) return Error("an empty object names nothing");
  // The callback runs before the reader moves on, because the name is only valid until then and
  // the member's value has to be consumed before the next member can be asked for.
  if (auto ok = on_name(name, &r); !ok) return ok;
  // A second member is refused whatever its name, so a repeated "Layout" fails too.
  more = r.next_member(name);
  if (!more) return more.error();
  if (*more) return Error("an object naming a kind has one member");
  return {};
}

Result<char32_t> read_layout_char(Reader& r) {
  auto text = r.read_string_view();
  if (!text) return text.error();
  std::optional<char32_t> character = qel_common::utf8::single_char(*text);
  if (!character) return Error("a layout key holds exactly one character");
  return *character;
}

}  // namespace

// The value is stored in `out` from inside the callback, before the check for a second member.
// With {"Alt":null,"Tab":null} `out` is already Alt when the error is returned, so it counts only
// on success.
Result<void> read_value(Reader& r, Key& out) {
  return read_name_form(r, [&](std::string_view name, Reader* content) -> Result<void> {
    // The name is resolved before the content is read, since that read may invalidate it.
    std::optional<KeyKind> kind = key_kind_from_name(name);
    if (!kind) return Error("no key has this name");
    if (*kind == KeyKind::Layout || *kind == KeyKind::Raw) {
      if (!content) return Error("a layout or raw key needs its content");
      if (*kind == KeyKind::Layout) {
        auto character = read_layout_char(*content);
        if (!character) return character.error();
        out = Key::layout(*character);
      } else {
        auto code = content->read_integer<uint16_t>();
        if (!code) return code.error();
        out = Key::raw(*code);
      }
      return {};
    }
    if (content) {
      if (auto ok = content->read_null(); !ok) return ok;
    }
    // Layout and Raw have returned above, so the plain conversion from a kind to a key is allowed
    // here.
    out = *kind;
    return {};
  });
}

void write_value(qel_common::json::Writer& w, const Key& key) {
  switch (key.kind()) {
    case KeyKind::Layout: {
      std::string text;
      // The character is written as UTF-8 text, the form read_layout_char takes back.
      qel_common::utf8::append_char(text, key.character());
      w.begin_object();
      w.key("Layout");
      w.string(text);
      w.end_object();
      break;
    }
    case KeyKind::Raw:
      w.begin_object();
      w.key("Raw");
      w.integer(key.raw_code());
      w.end_object();
      break;
    default:
      w.string(key_kind_name(key.kind()));
  }
}

Result<void> read_value(Reader& r, MouseButton& out) {
  return read_name_form(r, [&](std::string_view name, Reader* content) -> Result<void> {
    std::optional<MouseButton> button = mouse_button_from_name(name);
    if (!button) return Error("no mouse button has this name");
    if (content) {
      if (auto ok = content->read_null(); !ok) return ok;
    }
    out = *button;
    return {};
  });
}

void write_value(qel_common::json::Writer& w, MouseButton button) {
  w.string(mouse_button_name(button));
}

}  // namespace tavolin
