/*
 * Compares the key lookup with a second list of codes, parsed from text into a map, over every
 * kind below `KEY_CODE`. A kind missing from the list is expected to give no code.
 */
#include "libs/moskin/src/keycodes/macos.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace moskin::keycodes::macos {
namespace {

using moskin::InputKey;

// Written out apart from the implementation's table, in the form "key->code".
constexpr char EXPECTED_CODES[] =
    "0->58 1->61 2->51 3->57 4->59 5->62 6->117 7->125 8->119 9->53 10->122 11->109 12->103 "
    "13->111 14->105 15->107 16->113 17->106 18->64 19->79 20->80 21->90 26->120 27->99 28->118 "
    "29->96 30->97 31->98 32->100 33->101 34->115 35->123 36->55 37->54 38->121 39->116 40->36 "
    "41->124 42->56 43->60 44->49 45->48 46->126 50->71 51->50 52->18 53->19 54->20 55->21 "
    "56->23 57->22 58->26 59->28 60->25 61->29 62->27 63->24 64->12 65->13 66->14 67->15 68->17 "
    "69->16 70->32 71->34 72->31 73->35 74->33 75->30 76->0 77->1 78->2 79->3 80->5 81->4 82->38 "
    "83->40 84->37 85->41 86->39 87->42 88->10 89->94 90->93 92->6 93->7 94->8 95->9 96->11 "
    "97->45 98->46 99->43 100->47 101->44 102->114 103->76 104->78 105->69 106->67 107->75 "
    "108->65 109->81 110->95 111->82 112->83 113->84 114->85 115->86 116->87 117->88 118->89 "
    "119->91 120->92 121->72 122->73 123->74 124->104 125->102 129->63 130->110";

std::map<int, int> expected_codes() {
  std::map<int, int> codes;
  std::istringstream in(EXPECTED_CODES);
  std::string pair;
  while (in >> pair) {
    // For "12->103" the arrow is at 2, so the key is the text before it, 12, and the code starts
    // at 4, 103.
    auto arrow = pair.find("->");
    codes[std::stoi(pair.substr(0, arrow))] = std::stoi(pair.substr(arrow + 2));
  }
  return codes;
}

TEST(CodeFromKey, EveryNamedKeyGivesItsCodeOrNone) {
  const std::map<int, int> expected = expected_codes();
  // Guards the list itself: a lost pair would otherwise count as a key without a code, and a
  // repeated key would silently overwrite the earlier one.
  ASSERT_EQ(expected.size(), 120u);
  for (int kind = 0; kind < InputKey::KEY_CODE; ++kind) {
    SCOPED_TRACE(kind);
    auto code = code_from_key(InputKey::named(static_cast<uint8_t>(kind)));
    auto it = expected.find(kind);
    if (it == expected.end()) {
      EXPECT_EQ(code, std::nullopt);
    } else {
      EXPECT_EQ(code, it->second);
    }
  }
}

TEST(CodeFromKey, CarriedCodeIsGivenWholeAndRawKeysHaveNone) {
  // 0 and 0xFFFF are the ends of the range. 0xFFFF would turn into -1 in the table's signed type,
  // so it shows that carried codes do not pass through it.
  for (uint16_t carried : {uint16_t{0}, uint16_t{103}, uint16_t{0xFFFF}}) {
    EXPECT_EQ(code_from_key(InputKey::key_code(carried)), carried);
  }
  // Raw keys are refused at this level; simulate.cpp takes the code out of a macOS raw key before
  // it would call this function.
  EXPECT_EQ(code_from_key(InputKey::raw({4, 36})), std::nullopt);
}

}  // namespace
}  // namespace moskin::keycodes::macos
