/*
 * Checks the JSON and log text of a record purely in memory, without files or process-wide state.
 * Accepted and refused texts are kept as tables run by one loop each, while the written form is
 * compared character by character. The sample codecs below serve both directions, so a codec and
 * its JSON text have to be changed together.
 */
#include "libs/lumbra/src/common/hwcodec/hwcodec_config.h"

#include <gtest/gtest.h>

#include <string>

namespace lumbra::common::hwcodec {
namespace {

using Format = DataFormat;
using Device = HwDeviceType;

// Between them the two samples cover a negative priority, the largest `int32_t`, the first and
// last formats and the last device type.
const CodecInfo VT_H264{"h264_videotoolbox", std::nullopt, Format::H264, -3,
                        Device::AV_HWDEVICE_TYPE_VIDEOTOOLBOX};
const CodecInfo VK_AV1{"av1", std::nullopt, Format::AV1, 2147483647,
                       Device::AV_HWDEVICE_TYPE_VULKAN};
// Must stay in the writer's exact form, without spaces and with the fields in written order,
// because it is also the expected output of the compact-text test. Reading alone would take any
// order.
constexpr char VT_H264_JSON[] = R"({"name":"h264_videotoolbox","format":"H264","priority":-3,)"
                                R"("hwdevice":"AV_HWDEVICE_TYPE_VIDEOTOOLBOX"})";

// The signature and `ram_decode` are left out and take their defaults, so a refusal of such a text
// comes down to the codec itself.
std::string with_codec(const std::string& codec) { return R"({"ram_encode":[)" + codec + "]}"; }

TEST(HwCodecConfigJson, AcceptedForms_ReadAsTheirRecord) {
  // The signature 18446744073709551615 is the largest `uint64_t`; the refused list below goes one
  // higher.
  struct Case {
    std::string text;
    HwCodecConfig record;
  } cases[] = {
      {"{}", {}},
      {" \t\r\n{ } \n", {}},
      {"[]", {}},
      {R"({"signature":18446744073709551615})", {18446744073709551615u, {}, {}}},
      // Members in any order; unknown ones, however deep, are skipped.
      {R"({"ram_decode":[)" + std::string(VT_H264_JSON) + R"(],"foo":[1,{"x":[]}],"signature":7})",
       {7, {}, {VT_H264}}},
      {R"([9])", {9, {}, {}}},
      {R"([1,[],[["av1","AV1",2147483647,"AV_HWDEVICE_TYPE_VULKAN"]]])", {1, {}, {VK_AV1}}},
      // The name of the field that JSON never carries is just another unknown member.
      {with_codec(R"({"mc_name":"x","hwdevice":"AV_HWDEVICE_TYPE_VIDEOTOOLBOX","priority":-3,)"
                  R"("format":"H264","name":"h264_videotoolbox"})"),
       {0, {VT_H264}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = HwCodecConfig::from_json(c.text);
    // Leaves the test at the first text that fails to parse, since the next line needs a record to
    // look at.
    ASSERT_TRUE(read) << read.error().message();
    // The comparison includes `mc_name`, so the text that carries an "mc_name" member must still
    // leave that field empty.
    EXPECT_EQ(*read, c.record);
  }
}

TEST(HwCodecConfigJson, RefusedForms_AreErrors) {
  // Several entries sit one step outside a limit: 18446744073709551616 is one past `uint64_t`,
  // 2147483648 one past `int32_t`, and `[1,[],[],4]` has one element too many. The byte 0xff shows
  // that even the value of a skipped member has to be UTF-8.
  const std::string refused[] = {
      "",
      "null",
      "5",
      R"("{}")",
      "not json",
      "{} x",
      "{}{}",
      "{\"foo\":\"\xff\"}",
      R"({"signature":1,"signature":1})",
      R"({"ram_encode":[],"ram_encode":[]})",
      R"({"signature":-1})",
      R"({"signature":1.0})",
      R"({"signature":18446744073709551616})",
      R"({"ram_encode":null})",
      R"([1,[],[],4])",
      with_codec(R"({"name":"a","format":"H264","hwdevice":"AV_HWDEVICE_TYPE_NONE"})"),
      with_codec(R"({"name":"a","name":"b","format":"H264","priority":0,)"
                 R"("hwdevice":"AV_HWDEVICE_TYPE_NONE"})"),
      with_codec(R"(["a","H264",0])"),
      with_codec(R"(["a","H264",0,"AV_HWDEVICE_TYPE_NONE",1])"),
      with_codec(R"(["a","H266",0,"AV_HWDEVICE_TYPE_NONE"])"),
      with_codec(R"(["a","h264",0,"AV_HWDEVICE_TYPE_NONE"])"),
      with_codec(R"(["a",0,0,"AV_HWDEVICE_TYPE_NONE"])"),
      with_codec(R"(["a","H264",0,"AV_HWDEVICE_TYPE_METAL"])"),
      with_codec(R"(["a","H264",2147483648,"AV_HWDEVICE_TYPE_NONE"])"),
  };
  for (const auto& text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(HwCodecConfig::from_json(text));
  }
}

TEST(HwCodecConfigJson, Compact_HasNoWhiteSpaceAndFieldsInOrder) {
  // All three members are written even when they hold defaults, though reading lets them be
  // missing.
  EXPECT_EQ(HwCodecConfig{}.to_json().value(),
            R"({"signature":0,"ram_encode":[],"ram_decode":[]})");
  // Set here and absent from the expected text, which shows that the field is dropped on writing.
  CodecInfo with_mc_name = VT_H264;
  with_mc_name.mc_name = "never written";
  const HwCodecConfig record{18446744073709551615u, {with_mc_name}, {VK_AV1}};
  EXPECT_EQ(record.to_json().value(),
            R"({"signature":18446744073709551615,"ram_encode":[)" + std::string(VT_H264_JSON) +
                R"(],"ram_decode":[{"name":"av1","format":"AV1","priority":2147483647,)"
                R"("hwdevice":"AV_HWDEVICE_TYPE_VULKAN"}]})");

  // 0xc3 opens a two-byte UTF-8 sequence that never ends. It is put in `ram_decode`, the second
  // list `to_json` checks, so a check of the first list alone would not pass.
  HwCodecConfig not_text;
  not_text.ram_decode.push_back({"\xc3", std::nullopt, Format::VP9, 0, {}});
  EXPECT_FALSE(not_text.to_json());
}

TEST(HwCodecConfigJson, EveryFormatAndDeviceName_ReadsBackAsItself) {
  // Spelled out again on purpose: two names swapped in the implementation's table would still read
  // and write consistently, and only a separate list in enumerator order shows the swap.
  const std::string formats[] = {"H264", "H265", "VP8", "VP9", "AV1"};
  const std::string devices[] = {
      "AV_HWDEVICE_TYPE_NONE",         "AV_HWDEVICE_TYPE_VDPAU",      "AV_HWDEVICE_TYPE_CUDA",
      "AV_HWDEVICE_TYPE_VAAPI",        "AV_HWDEVICE_TYPE_DXVA2",      "AV_HWDEVICE_TYPE_QSV",
      "AV_HWDEVICE_TYPE_VIDEOTOOLBOX", "AV_HWDEVICE_TYPE_D3D11VA",    "AV_HWDEVICE_TYPE_DRM",
      "AV_HWDEVICE_TYPE_OPENCL",       "AV_HWDEVICE_TYPE_MEDIACODEC", "AV_HWDEVICE_TYPE_VULKAN",
  };
  for (size_t f = 0; f < std::size(formats); ++f) {
    for (size_t d = 0; d < std::size(devices); ++d) {
      // With f = 1 and d = 2 this makes `["c","H265",0,"AV_HWDEVICE_TYPE_CUDA"]`; the loops go
      // through all 60 pairs.
      const std::string codec = R"(["c",")" + formats[f] + R"(",0,")" + devices[d] + R"("])";
      SCOPED_TRACE(codec);
      auto read = HwCodecConfig::from_json(with_codec(codec));
      ASSERT_TRUE(read);
      ASSERT_EQ(read->ram_encode.size(), 1u);
      EXPECT_EQ(read->ram_encode[0].format, static_cast<Format>(f));
      EXPECT_EQ(read->ram_encode[0].hwdevice, static_cast<Device>(d));
      EXPECT_EQ(data_format_name(read->ram_encode[0].format), formats[f]);
      EXPECT_EQ(hw_device_type_name(read->ram_encode[0].hwdevice), devices[d]);
    }
  }
}

TEST(HwCodecConfigJson, DebugText_NamesEveryFieldWithTheCodecsInFull) {
  CodecInfo with_mc_name = VT_H264;
  with_mc_name.mc_name = "vt \"x\"";
  // Two codecs show the separator and the empty second list shows "[]"; the quotes in `mc_name`
  // have to come out escaped.
  const HwCodecConfig record{5, {with_mc_name, VK_AV1}, {}};
  EXPECT_EQ(record.debug_text(),
            "HwCodecConfig { signature: 5, ram_encode: [CodecInfo { name: \"h264_videotoolbox\", "
            "mc_name: Some(\"vt \\\"x\\\"\"), format: H264, priority: -3, hwdevice: "
            "AV_HWDEVICE_TYPE_VIDEOTOOLBOX }, CodecInfo { name: \"av1\", mc_name: None, format: "
            "AV1, priority: 2147483647, hwdevice: AV_HWDEVICE_TYPE_VULKAN }], ram_decode: [] }");
}

}  // namespace
}  // namespace lumbra::common::hwcodec
