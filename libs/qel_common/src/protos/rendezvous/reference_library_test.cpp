// Compares our codec with the general Protocol Buffers library compiled from rendezvous.proto,
// on random messages of every alternative: what the library writes we read, and what we write
// it reads into an equal message. The bytes agree too, except where our rules differ from the
// library's (an inner oneof member, which we write after the other fields).
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "libs/qel_common/src/protos/rendezvous/codec.h"
#include "rendezvous.pb.h"

namespace qel_common::protos::rendezvous {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Fills a library message with random values through reflection, so it follows the compiled schema
// and needs no list of fields. Nested messages are filled by recursion, and all draws come from
// one generator, so a fixed seed sets the whole run.
class RandomFiller {
 public:
  explicit RandomFiller(uint32_t seed) : random_(seed) {}

  // Sets about half of the ordinary fields, and of each oneof one member drawn evenly or none.
  void fill(Message& message, int depth = 0) {
    const auto* descriptor = message.GetDescriptor();
    std::vector<int> chosen;
    for (int i = 0; i < descriptor->oneof_decl_count(); ++i) {
      // Holds the index of the chosen member within its oneof; -1 matches no member and leaves the
      // oneof unset. With 23 alternatives at the top level each one is drawn in about 1 round of
      // 24.
      chosen.push_back(pick(-1, descriptor->oneof_decl(i)->field_count() - 1));
    }
    for (int i = 0; i < descriptor->field_count(); ++i) {
      const FieldDescriptor* field = descriptor->field(i);
      if (const auto* oneof = field->containing_oneof()) {
        if (field->index_in_oneof() != chosen[oneof->index()]) continue;
      } else if (!chance(2)) {
        continue;
      }
      if (field->is_repeated()) {
        // A drawn count of 0 leaves the list empty although the field was selected.
        for (int n = pick(0, 3); n > 0; --n) add(message, field, depth);
      } else {
        set(message, field, depth);
      }
    }
  }

 private:
  bool chance(int one_in) { return pick(1, one_in) == 1; }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // A quarter of the draws are 0, a quarter lie between -3 and 300, around the change from
  // one-byte to two-byte varints and with the ten-byte negatives, and half are any 32-bit pattern.
  int32_t any_int32() {
    switch (pick(0, 3)) {
      case 0:
        return 0;
      case 1:
        return pick(-3, 300);
      default:
        return static_cast<int32_t>(random_());
    }
  }

  // Joins whole characters of one to four bytes, so the result is valid UTF-8; our reader refuses
  // a text that is not. It may also be empty.
  std::string text() {
    static const char* const PIECES[] = {"a", "rs.example:21116", "é", "€", "𝄞", ""};
    std::string out;
    for (int n = pick(0, 4); n > 0; --n) out += PIECES[pick(0, 5)];
    return out;
  }

  // Any byte value may occur, zero and broken UTF-8 included, since byte fields are read without a
  // text check.
  std::string bytes() {
    std::string out(pick(0, 20), '\0');
    for (char& c : out) c = static_cast<char>(random_());
    return out;
  }

  void set(Message& message, const FieldDescriptor* field, int depth) {
    const auto* reflection = message.GetReflection();
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
        return reflection->SetInt32(&message, field, any_int32());
      case FieldDescriptor::CPPTYPE_UINT64:
        return reflection->SetUInt64(&message, field, (uint64_t{random_()} << 32) | random_());
      case FieldDescriptor::CPPTYPE_BOOL:
        return reflection->SetBool(&message, field, chance(2));
      case FieldDescriptor::CPPTYPE_STRING:
        // The C++ type is the same for texts and byte strings, so the declared type has to choose
        // the generator.
        return reflection->SetString(
            &message, field, field->type() == FieldDescriptor::TYPE_STRING ? text() : bytes());
      case FieldDescriptor::CPPTYPE_MESSAGE:
        // Asking for the mutable message already makes it present, so an empty nested message is
        // covered when the recursion sets nothing.
        return fill(*reflection->MutableMessage(&message, field), depth + 1);
      default:
        // A field type without a case fails the test instead of silently staying at its default.
        FAIL() << "type not in the schema: " << field->full_name();
    }
  }

  void add(Message& message, const FieldDescriptor* field, int depth) {
    const auto* reflection = message.GetReflection();
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_STRING:
        return reflection->AddString(
            &message, field, field->type() == FieldDescriptor::TYPE_STRING ? text() : bytes());
      case FieldDescriptor::CPPTYPE_MESSAGE:
        return fill(*reflection->AddMessage(&message, field), depth + 1);
      default:
        FAIL() << "repeated type not in the schema: " << field->full_name();
    }
  }

  std::mt19937 random_;
};

// Whether the library's field-number order can differ from ours: only an inner oneof set beside
// other fields.
bool has_inner_oneof(const qel::rendezvous::RendezvousMessage& message) {
  // An example is field 5 set beside field 7 in a punch hole response: the library writes 5 first,
  // our writer puts it after 7.
  return (message.has_punch_hole_response() &&
          message.punch_hole_response().choice_5_6_case() !=
              qel::rendezvous::PunchHoleResponse::CHOICE_5_6_NOT_SET) ||
         (message.has_relay_response() && message.relay_response().choice_4_5_case() !=
                                              qel::rendezvous::RelayResponse::CHOICE_4_5_NOT_SET);
}

TEST(RendezvousReferenceLibrary, RandomMessages_ReadAndWrittenAlike) {
  RandomFiller filler(20260101);
  // Indexed by field number: 0 counts the rounds with no alternative, and 28 is the highest
  // number.
  int alternatives_seen[29] = {};
  for (int round = 0; round < 3000; ++round) {
    qel::rendezvous::RendezvousMessage reference;
    filler.fill(reference);
    ++alternatives_seen[reference.alternative_case()];
    const std::string reference_bytes = reference.SerializeAsString();
    // Prints the drawn message with any failure of this round.
    SCOPED_TRACE(reference.ShortDebugString());

    const auto ours = parse(frame_bytes(reference_bytes));
    ASSERT_TRUE(ours) << ours.error().message();
    const std::string our_bytes = serialize(*ours);
    qel::rendezvous::RendezvousMessage read_back;
    ASSERT_TRUE(read_back.ParseFromString(our_bytes));
    // The comparison is made on the library's side, so a value lost or changed by either our
    // reader or our writer shows up as a difference, whatever the byte order.
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(reference, read_back));
    if (!has_inner_oneof(reference)) {
      EXPECT_EQ(our_bytes, reference_bytes);
    }
  }
  // Guards the test itself: an alternative that was never drawn would otherwise pass without
  // having been compared.
  for (int number = 6; number <= 28; ++number) {
    EXPECT_GT(alternatives_seen[number], 0) << "alternative " << number << " never drawn";
  }
}

}  // namespace
}  // namespace qel_common::protos::rendezvous
