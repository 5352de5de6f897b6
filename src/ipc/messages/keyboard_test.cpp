/*
 * Tests the keyboard and mouse payloads inside their `Data` messages. The first table fixes the
 * exact bytes of each kind and reads them back; the second gives hand-written input with either
 * the expected message or `nullopt` for a refusal. Both tables are handed to helpers from
 * testing/message_json.h, and two small functions wrap a payload in its outer kind to keep the
 * rows short.
 */
#include "src/ipc/messages/keyboard.h"

#include <gtest/gtest.h>

#include "src/ipc/messages/testing/message_json.h"

namespace libtessavar::ipc {
namespace {

using tavolin::Key;
using tavolin::KeyKind;
using tavolin::MouseButton;
using testing::ReadCase;
using testing::WrittenCase;

// Shares its name with the namespace `keyboard`. This works because the function lives in the
// unnamed namespace, and a name before `::` is never looked up as a function, so
// `keyboard(keyboard::KeyUp{...})` uses both. The value is moved as it may own a string.
Data keyboard(DataKeyboard value) { return data::Keyboard{std::move(value)}; }
// Same naming scheme as `keyboard`. The value is simply copied, since no mouse kind owns a string.
Data mouse(DataMouse value) { return data::Mouse{value}; }

// Each kind appears at least once. `Refresh` has no content and is written without a "c" key. The
// `Layout` row uses an ordinary string literal because \xC3\xA9, the UTF-8 bytes of U+00E9, would
// not be interpreted in a raw one. The lowest int32_t is spelled -2147483647 - 1 so that the
// expression stays an int.
TEST(InputMessages, EveryKind_WritesExactBytesAndReadsBack) {
  const WrittenCase cases[] = {
      {keyboard(keyboard::Sequence{"a\"b"}), R"({"t":"Keyboard","c":{"t":"Sequence","c":"a\"b"}})"},
      {keyboard(keyboard::KeyDown{KeyKind::Shift}),
       R"({"t":"Keyboard","c":{"t":"KeyDown","c":"Shift"}})"},
      {keyboard(keyboard::KeyUp{KeyKind::F2}), R"({"t":"Keyboard","c":{"t":"KeyUp","c":"F2"}})"},
      {keyboard(keyboard::KeyClick{Key::layout(U'\xE9')}),
       "{\"t\":\"Keyboard\",\"c\":{\"t\":\"KeyClick\",\"c\":{\"Layout\":\"\xC3\xA9\"}}}"},
      {keyboard(keyboard::GetKeyState{Key::raw(36)}),
       R"({"t":"Keyboard","c":{"t":"GetKeyState","c":{"Raw":36}}})"},
      {data::KeyboardResponse{keyboard_response::GetKeyState{false}},
       R"({"t":"KeyboardResponse","c":{"t":"GetKeyState","c":false}})"},
      {mouse(mouse::MoveTo{{100, -20}}), R"({"t":"Mouse","c":{"t":"MoveTo","c":[100,-20]}})"},
      {mouse(mouse::MoveRelative{{2147483647, -2147483647 - 1}}),
       R"({"t":"Mouse","c":{"t":"MoveRelative","c":[2147483647,-2147483648]}})"},
      {mouse(mouse::Down{MouseButton::Left}), R"({"t":"Mouse","c":{"t":"Down","c":"Left"}})"},
      {mouse(mouse::Up{MouseButton::Right}), R"({"t":"Mouse","c":{"t":"Up","c":"Right"}})"},
      {mouse(mouse::Click{MouseButton::ScrollDown}),
       R"({"t":"Mouse","c":{"t":"Click","c":"ScrollDown"}})"},
      {mouse(mouse::ScrollX{-1}), R"({"t":"Mouse","c":{"t":"ScrollX","c":-1}})"},
      {mouse(mouse::ScrollY{-3}), R"({"t":"Mouse","c":{"t":"ScrollY","c":-3}})"},
      {mouse(mouse::Refresh{}), R"({"t":"Mouse","c":{"t":"Refresh"}})"},
  };
  // Covers both directions for each row, so a row must be in the exact form the writer produces.
  testing::expect_written_and_read_back(cases);
}

// `Refresh` may have a null content or none, but 0 and {} are refused; the other kinds need their
// content. Coordinates one step outside int32_t, such as 2147483648 or -2147483649, fail instead
// of wrapping. Tags, keys and buttons are case-sensitive. A button given as {"Left":null} equals
// `mouse::Down{}`, so that row also depends on the default button being Left.
TEST(InputMessages, Reading) {
  const ReadCase cases[] = {
      // Refresh is the one unit kind.
      {R"({"t":"Mouse","c":{"t":"Refresh","c":null}})", mouse(mouse::Refresh{})},
      {R"({"t":"Mouse","c":["Refresh",null]})", mouse(mouse::Refresh{})},
      {R"({"t":"Mouse","c":{"t":"Refresh","c":0}})", std::nullopt},
      {R"({"t":"Mouse","c":{"t":"Refresh","c":{}}})", std::nullopt},
      // MoveTo and MoveRelative are tuples of exactly two i32.
      {R"({"t":"Mouse","c":{"t":"MoveTo","c":[2147483647,-2147483648]}})",
       mouse(mouse::MoveTo{{2147483647, -2147483647 - 1}})},
      {R"({"t":"Mouse","c":{"t":"MoveTo","c":[1]}})", std::nullopt},
      {R"({"t":"Mouse","c":{"t":"MoveTo","c":[1,2,3]}})", std::nullopt},
      {R"({"t":"Mouse","c":{"t":"MoveTo","c":[2147483648,0]}})", std::nullopt},
      {R"({"t":"Mouse","c":{"t":"MoveRelative","c":[0,-2147483649]}})", std::nullopt},
      {R"({"t":"Mouse","c":{"t":"MoveTo","c":[1.0,2]}})", std::nullopt},
      {R"({"t":"Mouse","c":{"t":"MoveTo","c":{"x":1,"y":2}}})", std::nullopt},
      {R"({"t":"Mouse","c":{"t":"MoveTo"}})", std::nullopt},
      // Buttons and keys in their own form.
      {R"({"t":"Mouse","c":{"t":"Down","c":{"Left":null}}})", mouse(mouse::Down{})},
      {R"({"t":"Mouse","c":{"t":"Down","c":"left"}})", std::nullopt},
      {R"({"t":"Mouse","c":{"t":"ScrollX","c":"1"}})", std::nullopt},
      {R"({"t":"Keyboard","c":{"t":"KeyDown"}})", std::nullopt},
      {R"({"t":"Keyboard","c":{"t":"KeyDown","c":null}})", std::nullopt},
      {R"({"t":"Keyboard","c":{"t":"Sequence","c":5}})", std::nullopt},
      {R"({"t":"Keyboard","c":{"t":"keyDown","c":"Alt"}})", std::nullopt},
      {R"({"t":"Keyboard","c":{"t":"KEYDOWN","c":"Alt"}})", std::nullopt},
      {R"({"t":"Keyboard","c":{"t":"KeyDown","c":"alt"}})", std::nullopt},
      // Content before its tag, inside the payload and around it.
      {R"({"t":"Keyboard","c":{"c":"Alt","t":"KeyUp"}})", keyboard(keyboard::KeyUp{KeyKind::Alt})},
      {R"({"c":{"c":{"Layout":"\""},"t":"KeyClick"},"t":"Keyboard"})",
       keyboard(keyboard::KeyClick{Key::layout(U'"')})},
      {R"(["Keyboard",["KeyDown","Tab"]])", keyboard(keyboard::KeyDown{KeyKind::Tab})},
      // The two GetKeyState kinds carry different content.
      {R"({"t":"Keyboard","c":{"t":"GetKeyState","c":true}})", std::nullopt},
      {R"({"t":"KeyboardResponse","c":{"t":"GetKeyState","c":"Alt"}})", std::nullopt},
      {R"({"t":"KeyboardResponse","c":{"t":"GetKeyState"}})", std::nullopt},
  };
  // These rows are only read, as several use forms that the writer does not produce, such as
  // arrays or content before its tag.
  testing::expect_read(cases);
}

}  // namespace
}  // namespace libtessavar::ipc
