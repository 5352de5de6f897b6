#include "libs/qel_common/src/protos/rendezvous/codec.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "libs/qel_common/src/protos/rendezvous/schema.h"
#include "libs/qel_common/src/utf8.h"

namespace qel_common::protos::rendezvous {
namespace {

using schema::HAS_ONEOF;
using schema::IS_OPTIONAL;
using schema::IS_VECTOR;
using schema::Kind;
using schema::Of;
using schema::tag;
using schema::write_varint;

// Sign-extends, so that a negative int32 takes the ten bytes of its 64-bit form.
constexpr uint64_t int32_varint(int32_t value) {
  return static_cast<uint64_t>(static_cast<int64_t>(value));
}

constexpr size_t varint_size(uint64_t value) {
  size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// ---- sizing pass ----

template <typename M>
size_t message_size(const M& message);

template <Kind K, typename T>
size_t value_size(const T& value) {
  if constexpr (K == Kind::Int32) {
    return varint_size(int32_varint(value));
  } else if constexpr (K == Kind::Bool) {
    return 1;
  } else if constexpr (K == Kind::Uint64) {
    return varint_size(value);
  } else if constexpr (K == Kind::Message) {
    const size_t size = message_size(value);
    return varint_size(size) + size;
  } else {
    return varint_size(value.size()) + value.size();
  }
}

// Whether an ordinary singular field is left out: scalars and texts at their default.
template <typename T>
bool is_default(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value.empty();
  } else {
    return value == T{};
  }
}

template <typename F, typename M>
size_t field_size(const M& message) {
  constexpr size_t TAG_SIZE = varint_size(tag(F::NUMBER, schema::wire_type(F::KIND)));
  const auto& member = message.*F::MEMBER;
  using Member = std::remove_cvref_t<decltype(member)>;
  if constexpr (IS_VECTOR<Member>) {
    // Elements are written one by one, each behind its own tag and even at its default value, so
    // three one-byte values under a one-byte tag take 3 * 1 + 3 = 6 bytes.
    size_t size = TAG_SIZE * member.size();
    for (const auto& element : member) size += value_size<F::KIND>(element);
    return size;
  } else if constexpr (IS_OPTIONAL<Member>) {
    // A set optional counts even when it holds zero or an empty text; leaving it out would make it
    // read back as unset.
    return member ? TAG_SIZE + value_size<F::KIND>(*member) : 0;
  } else {
    return is_default(member) ? 0 : TAG_SIZE + value_size<F::KIND>(member);
  }
}

template <typename C, typename Variant>
size_t choice_size(const Variant& variant) {
  return varint_size(tag(C::NUMBER, schema::wire_type(C::KIND))) +
         value_size<C::KIND>(std::get<C::INDEX>(variant));
}

// The set member of a oneof is written whatever its value.
template <typename Oneof, typename M>
size_t oneof_size(const Oneof& oneof, const M& message) {
  size_t size = 0;
  if constexpr (HAS_ONEOF<Oneof>) {
    const auto& variant = message.*Oneof::MEMBER;
    // The fold over `||` stops at the choice whose index the variant holds. If no choice has that
    // index, nothing is added, and write_oneof likewise writes nothing.
    std::apply(
        [&](const auto&... choice) {
          (void)((variant.index() == std::remove_cvref_t<decltype(choice)>::INDEX
                      ? (size = choice_size<std::remove_cvref_t<decltype(choice)>>(variant), true)
                      : false) ||
                 ...);
        },
        oneof.choices);
  }
  return size;
}

template <typename M>
size_t message_size(const M& message) {
  size_t size = std::apply(
      [&](const auto&... field) {
        return (size_t{0} + ... + field_size<std::remove_cvref_t<decltype(field)>>(message));
      },
      Of<M>::FIELDS);
  size += oneof_size(Of<M>::ONEOF, message);
  size += message.unknown_fields.encoded_size();
  message.cached_size.set(size);
  return size;
}

// ---- writing pass: every size comes from the sizing pass ----

uint8_t* write_raw(uint8_t* out, const void* bytes, size_t size) {
  // An empty container may give a null data(), which memcpy must not get even for zero bytes.
  if (size != 0) std::memcpy(out, bytes, size);
  return out + size;
}

template <typename M>
uint8_t* write_message(uint8_t* out, const M& message);

template <Kind K, typename T>
uint8_t* write_value(uint8_t* out, const T& value) {
  if constexpr (K == Kind::Int32) {
    return write_varint(out, int32_varint(value));
  } else if constexpr (K == Kind::Bool) {
    *out = value ? 1 : 0;
    return out + 1;
  } else if constexpr (K == Kind::Uint64) {
    return write_varint(out, value);
  } else if constexpr (K == Kind::Message) {
    // Takes the size kept by the sizing pass instead of measuring again, which would repeat the
    // work at each level of nesting.
    return write_message(write_varint(out, value.cached_size.get()), value);
  } else {
    return write_raw(write_varint(out, value.size()), value.data(), value.size());
  }
}

template <typename F, typename M>
uint8_t* write_field(uint8_t* out, const M& message) {
  constexpr uint64_t TAG = tag(F::NUMBER, schema::wire_type(F::KIND));
  const auto& member = message.*F::MEMBER;
  using Member = std::remove_cvref_t<decltype(member)>;
  if constexpr (IS_VECTOR<Member>) {
    for (const auto& element : member) out = write_value<F::KIND>(write_varint(out, TAG), element);
  } else if constexpr (IS_OPTIONAL<Member>) {
    if (member) out = write_value<F::KIND>(write_varint(out, TAG), *member);
  } else {
    if (!is_default(member)) out = write_value<F::KIND>(write_varint(out, TAG), member);
  }
  return out;
}

template <typename C, typename Variant>
uint8_t* write_choice(uint8_t* out, const Variant& variant) {
  out = write_varint(out, tag(C::NUMBER, schema::wire_type(C::KIND)));
  return write_value<C::KIND>(out, std::get<C::INDEX>(variant));
}

template <typename Oneof, typename M>
uint8_t* write_oneof(uint8_t* out, const Oneof& oneof, const M& message) {
  if constexpr (HAS_ONEOF<Oneof>) {
    const auto& variant = message.*Oneof::MEMBER;
    std::apply(
        [&](const auto&... choice) {
          (void)((variant.index() == std::remove_cvref_t<decltype(choice)>::INDEX
                      ? (out = write_choice<std::remove_cvref_t<decltype(choice)>>(out, variant),
                         true)
                      : false) ||
                 ...);
        },
        oneof.choices);
  }
  return out;
}

template <typename M>
uint8_t* write_message(uint8_t* out, const M& message) {
  std::apply(
      [&](const auto&... field) {
        ((out = write_field<std::remove_cvref_t<decltype(field)>>(out, message)), ...);
      },
      Of<M>::FIELDS);
  out = write_oneof(out, Of<M>::ONEOF, message);
  return message.unknown_fields.write(out);
}

// ---- reading ----

enum class Fault {
  // The input ends within a varint, a fixed-width value or an open group. A length that points
  // past the end is LengthBeyondInput instead.
  Truncated,
  VarintTooLong,
  LengthBeyondInput,
  TagTooWide,
  InvalidWireType,
  FieldNumberZero,
  // Raised by read_message, where no group is open; within skip_group an end tag with the wrong
  // number is a MismatchedEndGroup.
  StrayEndGroup,
  MismatchedEndGroup,
  Int32OutOfRange,
  InvalidUtf8,
};

// State of one parse: where the frame begins (for offsets in errors), the first fault found, and
// the numbers of the groups being skipped.
struct Parse {
  explicit Parse(const uint8_t* begin) : frame_begin(begin) {}

  const uint8_t* frame_begin;
  Fault fault = Fault::Truncated;
  size_t fault_offset = 0;
  // What it holds depends on the fault: a length, a tag, a wire type, a field number or a raw
  // varint. `fault_other` serves only MismatchedEndGroup, for the number of the group that was
  // open.
  uint64_t fault_value = 0;
  uint64_t fault_other = 0;
  // The start-group numbers not yet closed, each as a varint, so that a frame of nested
  // start-group tags costs at most one byte here per byte of input.
  std::string open_groups;

  // Returns false so that a reader can note the fault and give up in one statement. Callers pass
  // that false upwards without calling this again, which is what keeps the first fault. Offsets
  // count from the start of the whole frame, also within nested messages, whose cursors point into
  // the same bytes.
  [[gnu::cold]] bool fail(Fault what, const uint8_t* at, uint64_t value = 0, uint64_t other = 0) {
    fault = what;
    fault_offset = static_cast<size_t>(at - frame_begin);
    fault_value = value;
    fault_other = other;
    return false;
  }

  Error error() const {
    const std::string what = [&]() -> std::string {
      switch (fault) {
        case Fault::Truncated:
          return "truncated input";
        case Fault::VarintTooLong:
          return "varint longer than 10 bytes";
        case Fault::LengthBeyondInput:
          return fmt::format("length {} beyond the input", fault_value);
        case Fault::TagTooWide:
          return fmt::format("tag {} wider than 32 bits", fault_value);
        case Fault::InvalidWireType:
          return fmt::format("invalid wire type {}", fault_value);
        case Fault::FieldNumberZero:
          return "field number 0";
        case Fault::StrayEndGroup:
          return fmt::format("end-group tag of field {} outside a group", fault_value);
        case Fault::MismatchedEndGroup:
          return fmt::format("end-group tag of field {} closes the group of field {}", fault_value,
                             fault_other);
        case Fault::Int32OutOfRange:
          // The raw 64-bit form is shown, so a negative value appears as a large unsigned one:
          // -2147483649 as 18446744071562067967.
          return fmt::format("varint {} outside the int32 range", fault_value);
        case Fault::InvalidUtf8:
          return "text field is not valid UTF-8";
      }
      std::abort();
    }();
    return Error::format("rendezvous message: {} at byte {}", what, fault_offset);
  }
};

// A cursor over one message's bytes; nested messages get their own, ending where they end.
struct Input {
  const uint8_t* at;
  const uint8_t* end;
};

// At most ten bytes; bits beyond the 64th are dropped, as every Protocol Buffers reader does.
[[gnu::noinline]] bool read_long_varint(Input& in, uint64_t& value, Parse& parse) {
  const uint8_t* start = in.at;
  uint64_t result = 0;
  // Shifts 0, 7, up to 63 admit ten bytes, and of the tenth only the lowest bit still fits. If
  // that byte has its high bit set, the varint is refused without reading an eleventh. Both faults
  // name the varint's first byte, not the place where reading stopped.
  for (int shift = 0; shift < 70; shift += 7) {
    if (in.at == in.end) return parse.fail(Fault::Truncated, start);
    const uint8_t byte = *in.at++;
    result |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) {
      value = result;
      return true;
    }
  }
  return parse.fail(Fault::VarintTooLong, start);
}

// Most varints on this protocol's frames (tags, lengths, small numbers) take one or two bytes.
[[gnu::always_inline]] inline bool read_varint(Input& in, uint64_t& value, Parse& parse) {
  const ptrdiff_t left = in.end - in.at;
  if (left >= 1 && in.at[0] < 0x80) {
    value = *in.at++;
    return true;
  }
  // With two bytes left, the first is known to have its high bit set, so a second byte without it
  // ends the value: AC 02 gives 0x2C + (2 << 7) = 300.
  if (left >= 2 && in.at[1] < 0x80) {
    value = (in.at[0] & 0x7F) | static_cast<uint64_t>(in.at[1]) << 7;
    in.at += 2;
    return true;
  }
  return read_long_varint(in, value, parse);
}

struct Tag {
  uint32_t number;
  uint32_t wire_type;
};

// A tag is a varint of at most 32 bits; wire types 6 and 7 and field number 0 do not exist.
[[gnu::always_inline]] inline bool read_tag(Input& in, Tag& tag, Parse& parse) {
  const uint8_t* start = in.at;
  uint64_t value;
  if (!read_varint(in, value, parse)) return false;
  if (value > std::numeric_limits<uint32_t>::max()) {
    return parse.fail(Fault::TagTooWide, start, value);
  }
  tag = {static_cast<uint32_t>(value >> 3), static_cast<uint32_t>(value & 7)};
  if (tag.wire_type > schema::WIRE_FIXED32) {
    return parse.fail(Fault::InvalidWireType, start, tag.wire_type);
  }
  if (tag.number == 0) return parse.fail(Fault::FieldNumberZero, start);
  return true;
}

// A length-delimited value's bytes, which must lie inside the input.
bool read_length_delimited(Input& in, std::string_view& bytes, Parse& parse) {
  const uint8_t* start = in.at;
  uint64_t length;
  if (!read_varint(in, length, parse)) return false;
  // Compares the length with the bytes left rather than moving the pointer first, since a huge
  // length would carry it out of the buffer. Passing the check also means the cast to size_t loses
  // nothing.
  if (length > static_cast<uint64_t>(in.end - in.at)) {
    return parse.fail(Fault::LengthBeyondInput, start, length);
  }
  // A view into the frame, not a copy, so it holds only as long as the frame's bytes do.
  bytes = {reinterpret_cast<const char*>(in.at), static_cast<size_t>(length)};
  in.at += length;
  return true;
}

bool read_fixed(Input& in, size_t size, uint64_t& value, Parse& parse) {
  if (static_cast<size_t>(in.end - in.at) < size) return parse.fail(Fault::Truncated, in.at);
  value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(in.at[i]) << (8 * i);
  in.at += size;
  return true;
}

// Skips the value of a field with the given wire type (not a group: its start is handled by
// the caller, its end ends the group).
bool skip_value(Input& in, uint32_t wire_type, Parse& parse) {
  uint64_t ignored;
  std::string_view bytes;
  switch (wire_type) {
    case schema::WIRE_VARINT:
      return read_varint(in, ignored, parse);
    case schema::WIRE_FIXED64:
      return read_fixed(in, 8, ignored, parse);
    case schema::WIRE_FIXED32:
      return read_fixed(in, 4, ignored, parse);
    // Only length-delimited is left: read_tag refuses wire types 6 and 7, and skip_group deals
    // with both group tags before calling this.
    default:
      return read_length_delimited(in, bytes, parse);
  }
}

// Low seven bits first, as in write_varint: pushing 5 and then 300 leaves 05 AC 02.
void push_group(std::string& open, uint32_t number) {
  do {
    const uint8_t low = number & 0x7F;
    number >>= 7;
    open.push_back(static_cast<char>(number != 0 ? low | 0x80 : low));
  } while (number != 0);
}

// Takes off the last number pushed: its last byte is the only one without the high bit.
uint32_t pop_group(std::string& open) {
  // The stack must not be empty. From 05 AC 02 the search steps back over AC and stops behind 05,
  // whose high bit is clear; the bytes are then joined from the last to the first, 2 << 7 | 0x2C =
  // 300, and 05 stays.
  size_t start = open.size() - 1;
  while (start > 0 && (static_cast<uint8_t>(open[start - 1]) & 0x80)) --start;
  uint32_t number = 0;
  for (size_t i = open.size(); i-- > start;) {
    number = (number << 7) | (static_cast<uint8_t>(open[i]) & 0x7F);
  }
  open.resize(start);
  return number;
}

// Skips a group whose start-group tag was just read, up to its matching end-group tag, with
// nested groups tracked in `open_groups` rather than by recursion, so that no frame can
// exhaust the stack.
bool skip_group(Input& in, uint32_t number, Parse& parse) {
  std::string& open = parse.open_groups;
  // The group is closed when the stack is back at this height: start 3, start 4, end 4, end 3 goes
  // up twice and down twice. The loop runs only above it, so pop_group finds a number to take.
  const size_t base = open.size();
  push_group(open, number);
  while (open.size() > base) {
    if (in.at == in.end) return parse.fail(Fault::Truncated, in.at);
    const uint8_t* start = in.at;
    Tag tag;
    if (!read_tag(in, tag, parse)) return false;
    if (tag.wire_type == schema::WIRE_START_GROUP) {
      push_group(open, tag.number);
    } else if (tag.wire_type == schema::WIRE_END_GROUP) {
      const uint32_t opened = pop_group(open);
      // Ends must mirror the starts: after start 3 and start 4, an end tag of field 3 is reported
      // as closing the group of field 4.
      if (opened != tag.number) {
        return parse.fail(Fault::MismatchedEndGroup, start, tag.number, opened);
      }
    } else if (!skip_value(in, tag.wire_type, parse)) {
      return false;
    }
  }
  return true;
}

bool read_unknown(Input& in, Tag tag, UnknownFields& unknown, Parse& parse) {
  uint64_t value;
  switch (tag.wire_type) {
    case schema::WIRE_VARINT:
      if (!read_varint(in, value, parse)) return false;
      unknown.add_varint(tag.number, value);
      return true;
    case schema::WIRE_FIXED64:
      if (!read_fixed(in, 8, value, parse)) return false;
      unknown.add_fixed64(tag.number, value);
      return true;
    case schema::WIRE_FIXED32:
      if (!read_fixed(in, 4, value, parse)) return false;
      unknown.add_fixed32(tag.number, static_cast<uint32_t>(value));
      return true;
    default: {
      std::string_view bytes;
      if (!read_length_delimited(in, bytes, parse)) return false;
      unknown.add_length_delimited(tag.number, bytes);
      return true;
    }
  }
}

template <typename M>
bool read_message(Input in, M& message, Parse& parse);

// Reads one value of kind K into `value`, which is freshly made when it is a nested message.
template <Kind K, typename T>
bool read_value(Input& in, T& value, Parse& parse) {
  if constexpr (K == Kind::Int32 || K == Kind::Bool || K == Kind::Uint64) {
    const uint8_t* start = in.at;
    uint64_t raw;
    if (!read_varint(in, raw, parse)) return false;
    if constexpr (K == Kind::Int32) {
      // Negative numbers arrive sign-extended to 64 bits, so the ten-byte form of -1 passes.
      // 4294967295, which is -1 cut to 32 bits, is refused instead of wrapping round.
      const auto signed_raw = static_cast<int64_t>(raw);
      if (signed_raw < std::numeric_limits<int32_t>::min() ||
          signed_raw > std::numeric_limits<int32_t>::max()) {
        return parse.fail(Fault::Int32OutOfRange, start, raw);
      }
      value = static_cast<int32_t>(signed_raw);
    } else if constexpr (K == Kind::Bool) {
      value = raw != 0;
    } else {
      value = raw;
    }
    return true;
  } else {
    const uint8_t* start = in.at;
    std::string_view bytes;
    if (!read_length_delimited(in, bytes, parse)) return false;
    if constexpr (K == Kind::Message) {
      const auto* nested = reinterpret_cast<const uint8_t*>(bytes.data());
      // The nested cursor ends at the message's own length, so its fields cannot reach into what
      // follows, while `in` already stands behind it.
      return read_message(Input{nested, nested + bytes.size()}, value, parse);
    } else {
      if constexpr (K == Kind::Text) {
        if (!utf8::is_valid(bytes)) return parse.fail(Fault::InvalidUtf8, start);
      }
      value.assign(bytes.data(), bytes.size());
      return true;
    }
  }
}

enum class Outcome { NotThisField, Read, Failed };

// A later occurrence replaces an earlier one (a nested message is made anew, never merged);
// a repeated field appends.
template <typename F, typename M>
Outcome read_field(Input& in, Tag tag, M& message, Parse& parse) {
  // Nothing is consumed on a mismatch, so the next candidate sees the same cursor.
  if (tag.number != F::NUMBER || tag.wire_type != schema::wire_type(F::KIND)) {
    return Outcome::NotThisField;
  }
  auto& member = message.*F::MEMBER;
  using Member = std::remove_cvref_t<decltype(member)>;
  bool read;
  if constexpr (IS_VECTOR<Member>) {
    read = read_value<F::KIND>(in, member.emplace_back(), parse);
  } else if constexpr (IS_OPTIONAL<Member>) {
    read = read_value<F::KIND>(in, member.emplace(), parse);
  } else {
    read = read_value<F::KIND>(in, member, parse);
  }
  return read ? Outcome::Read : Outcome::Failed;
}

// Whichever member was set before, the one read now replaces it.
template <typename C, typename Variant>
Outcome read_choice(Input& in, Tag tag, Variant& variant, Parse& parse) {
  if (tag.number != C::NUMBER || tag.wire_type != schema::wire_type(C::KIND)) {
    return Outcome::NotThisField;
  }
  auto& slot = variant.template emplace<C::INDEX>();
  return read_value<C::KIND>(in, slot, parse) ? Outcome::Read : Outcome::Failed;
}

template <typename M>
Outcome read_known(Input& in, Tag tag, M& message, Parse& parse) {
  Outcome outcome = Outcome::NotThisField;
  // The fold over `&&` goes on only while fields answer NotThisField; a Read or Failed stops it
  // and so is not overwritten by a later field.
  std::apply(
      [&](const auto&... field) {
        (void)((((outcome = read_field<std::remove_cvref_t<decltype(field)>>(
                      in, tag, message, parse)) == Outcome::NotThisField) &&
                ...));
      },
      Of<M>::FIELDS);
  using Oneof = std::remove_cv_t<decltype(Of<M>::ONEOF)>;
  if constexpr (HAS_ONEOF<Oneof>) {
    // Asking the oneof after a Read could replace that outcome with NotThisField, and read_message
    // would then take the bytes after the value for an unknown one.
    if (outcome == Outcome::NotThisField) {
      auto& variant = message.*Oneof::MEMBER;
      std::apply(
          [&](const auto&... choice) {
            (void)((((outcome = read_choice<std::remove_cvref_t<decltype(choice)>>(
                          in, tag, variant, parse)) == Outcome::NotThisField) &&
                    ...));
          },
          Of<M>::ONEOF.choices);
    }
  }
  return outcome;
}

// Reads fields until the input ends. A known number with another wire type is kept as unknown.
template <typename M>
bool read_message(Input in, M& message, Parse& parse) {
  while (in.at != in.end) {
    const uint8_t* start = in.at;
    Tag tag;
    if (!read_tag(in, tag, parse)) return false;
    if (tag.wire_type == schema::WIRE_END_GROUP) {
      return parse.fail(Fault::StrayEndGroup, start, tag.number);
    }
    if (tag.wire_type == schema::WIRE_START_GROUP) {
      // Groups are dropped rather than kept as unknown, so they are missing when the message is
      // serialized again.
      if (!skip_group(in, tag.number, parse)) return false;
      continue;
    }
    switch (read_known(in, tag, message, parse)) {
      case Outcome::Read:
        break;
      case Outcome::Failed:
        return false;
      case Outcome::NotThisField:
        if (!read_unknown(in, tag, message.unknown_fields, parse)) return false;
        break;
    }
  }
  return true;
}

}  // namespace

// Making the string runs the sizing pass, which has to come first because write_message needs the
// sizes it stores. The message must not change between the two.
std::string serialize(const RendezvousMessage& message) {
  std::string bytes(message_size(message), '\0');
  auto* begin = reinterpret_cast<uint8_t*>(bytes.data());
  // The writing pass must fill exactly what the sizing pass measured.
  if (write_message(begin, message) != begin + bytes.size()) std::abort();
  return bytes;
}

// Faults come back as an error in the result, with the partly read message thrown away; an empty
// frame gives a message as it was first made.
Result<RendezvousMessage> parse(std::span<const uint8_t> frame) {
  Parse parse(frame.data());
  // Read in place: a message is large enough that moving it into the result would show.
  Result<RendezvousMessage> result(boost::system::in_place_value);
  if (!read_message(Input{frame.data(), frame.data() + frame.size()}, *result, parse)) {
    result = parse.error();
  }
  return result;
}

}  // namespace qel_common::protos::rendezvous
