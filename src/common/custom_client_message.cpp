#include "src/common/custom_client_message.h"

#include <utility>

#include "libs/qel_common/src/json/reader.h"

namespace libtessavar::common {
namespace {

using qel_common::Result;
using qel_common::json::Reader;
using qel_common::json::Type;

// Steps over a value the loader has no use for. Unlike a plain skip it keeps the nesting
// limit, which holds for the whole customisation object.
Result<void> pass_over(Reader& reader) {
  auto captured = reader.capture_value();
  if (!captured) return captured.error();
  return {};
}

// Calls `member(name)` for each member of the object that starts at the reader; `member`
// reads or passes over the member's value.
template <typename Member>
Result<void> for_each_member(Reader& reader, Member member) {
  if (auto begun = reader.begin_object(); !begun) return begun.error();
  std::string_view name;
  while (true) {
    auto more = reader.next_member(name);
    if (!more) return more.error();
    if (!*more) return {};
    // The name's view lasts only until the next read.
    if (auto read = member(std::string(name)); !read) return read.error();
  }
}

Result<CustomValue> read_custom_value(Reader& reader) {
  auto type = reader.peek();
  if (!type) return type.error();
  CustomValue value;
  if (*type == Type::String) {
    auto text = reader.read_string();
    if (!text) return text.error();
    value.kind = CustomValue::Kind::String;
    value.text = *std::move(text);
  } else if (*type == Type::Object) {
    value.kind = CustomValue::Kind::Object;
    auto read = for_each_member(reader, [&](std::string name) -> Result<void> {
      auto member_type = reader.peek();
      if (!member_type) return member_type.error();
      auto& slot = value.members[std::move(name)];  // a repeated key: the later value holds
      if (*member_type != Type::String) {
        slot.reset();
        return pass_over(reader);
      }
      auto text = reader.read_string();
      if (!text) return text.error();
      slot = *std::move(text);
      return {};
    });
    if (!read) return read.error();
  } else if (auto passed = pass_over(reader); !passed) {
    return passed.error();
  }
  return value;
}

}  // namespace

std::optional<CustomMessage> parse_custom_client_message(std::string_view json) {
  auto message = qel_common::json::read_document(json, [](Reader& reader) -> Result<CustomMessage> {
    CustomMessage members;
    auto read = for_each_member(reader, [&](std::string name) -> Result<void> {
      auto value = read_custom_value(reader);
      if (!value) return value.error();
      members[std::move(name)] = *std::move(value);
      return {};
    });
    if (!read) return read.error();
    return members;
  });
  if (!message) return std::nullopt;
  return *std::move(message);
}

}  // namespace libtessavar::common
