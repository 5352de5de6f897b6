#include "libs/qel_common/src/protos/rendezvous/debug_text.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "libs/qel_common/src/protos/rendezvous/schema.h"

namespace qel_common::protos::rendezvous {
namespace {

using schema::Kind;
using schema::Of;

// Printable ASCII as it is, the rest escaped, so that no peer's bytes reach a terminal raw.
void append_quoted(std::string& out, std::string_view bytes, bool as_bytes) {
  if (as_bytes) out += 'b';
  out += '"';
  for (char c : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative; unsigned, ff is printed as \xff.
    // Text is treated the same way, so a two-byte UTF-8 character shows as two escapes.
    const auto byte = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", byte);
    }
  }
  out += '"';
}

// Declared ahead because values and messages call each other for nested messages.
template <typename M>
void append_message(std::string& out, const M& message);

// The kind has to be passed in, as texts and byte strings are both std::string. Kinds not named
// here are printed as plain numbers.
template <Kind K, typename T>
void append_value(std::string& out, const T& value) {
  if constexpr (K == Kind::Message) {
    append_message(out, value);
  } else if constexpr (K == Kind::Text || K == Kind::Bytes) {
    append_quoted(out, value, K == Kind::Bytes);
  } else if constexpr (K == Kind::Bool) {
    out += value ? "true" : "false";
  } else {
    fmt::format_to(std::back_inserter(out), "{}", value);
  }
}

// Puts a space before the first entry and a comma before the later ones, and remembers whether
// there was one.
class FieldList {
 public:
  explicit FieldList(std::string& out) : out_(out) {}
  // Starts the next entry of the list, named `name`.
  std::string& next(std::string_view name) {
    out_ += first_ ? " " : ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    return out_;
  }
  bool empty() const { return first_; }

 private:
  std::string& out_;
  bool first_ = true;
};

template <typename F, typename M>
void append_field(FieldList& list, const F& field, const M& message) {
  const auto& member = message.*F::MEMBER;
  using Member = std::remove_cvref_t<decltype(member)>;
  if constexpr (schema::IS_VECTOR<Member>) {
    if (member.empty()) return;
    std::string& out = list.next(field.name);
    out += '[';
    for (size_t i = 0; i < member.size(); ++i) {
      if (i != 0) out += ", ";
      append_value<F::KIND>(out, member[i]);
    }
    out += ']';
  } else if constexpr (F::KIND == Kind::Message) {
    // Presence decides here, not content: a nested message that is present but empty is shown as
    // `{}`.
    if (member) append_value<F::KIND>(list.next(field.name), *member);
  } else if (member != Member{}) {
    // A scalar or string at its default is left out, as it is in the encoding.
    append_value<F::KIND>(list.next(field.name), member);
  }
}

template <typename M>
void append_message(std::string& out, const M& message) {
  out += Of<M>::NAME;
  out += " {";
  FieldList list(out);
  std::apply([&](const auto&... field) { (append_field(list, field, message), ...); },
             Of<M>::FIELDS);
  using Oneof = std::remove_cv_t<decltype(Of<M>::ONEOF)>;
  if constexpr (schema::HAS_ONEOF<Oneof>) {
    const auto& variant = message.*Oneof::MEMBER;
    std::apply(
        [&](const auto&... choice) {
          auto one = [&](const auto& c) {
            using C = std::remove_cvref_t<decltype(c)>;
            if (variant.index() == C::INDEX) {
              append_value<C::KIND>(list.next(c.name), std::get<C::INDEX>(variant));
            }
          };
          (one(choice), ...);
        },
        Of<M>::ONEOF.choices);
  }
  message.unknown_fields.for_each([&](const UnknownField& field) {
    std::string& entry = list.next(fmt::format("#{}", field.number));
    switch (field.wire_type) {
      case schema::WIRE_FIXED32:
        fmt::format_to(std::back_inserter(entry), "fixed32 {}", field.value);
        break;
      case schema::WIRE_FIXED64:
        fmt::format_to(std::back_inserter(entry), "fixed64 {}", field.value);
        break;
      case schema::WIRE_VARINT:
        fmt::format_to(std::back_inserter(entry), "varint {}", field.value);
        break;
      default:
        entry += "bytes ";
        append_quoted(entry, field.bytes, true);
    }
  });
  out += list.empty() ? "}" : " }";
}

}  // namespace

std::string debug_text(const RendezvousMessage& message) {
  std::string out;
  append_message(out, message);
  return out;
}

std::string debug_text(NatType nat_type) {
  switch (nat_type) {
    case NatType::UNKNOWN_NAT:
      return "UNKNOWN_NAT";
    case NatType::ASYMMETRIC:
      return "ASYMMETRIC";
    case NatType::SYMMETRIC:
      return "SYMMETRIC";
  }
  // The enum has a fixed 32-bit base, so a stored number outside the three names is a legal value
  // and ends up here.
  return std::to_string(static_cast<int32_t>(nat_type));
}

}  // namespace qel_common::protos::rendezvous
