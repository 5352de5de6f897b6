/*
 * Converts capability records between JSON text and structs and renders them for the log. Reading
 * starts at `from_json` and goes down through the `read_value` overloads, a record holding codecs
 * and a codec holding a format and a device; `to_json` takes the same levels down through
 * `write_value`. Two name tables, indexed by enumerator, serve reading, writing and the log text
 * alike, so one spelling holds for all three. No state is kept between calls.
 */
#include "libs/lumbra/src/common/hwcodec/hwcodec_config.h"

#include <array>

#include "libs/qel_common/src/config/toml_writer.h"
#include "libs/qel_common/src/json/values.h"
#include "libs/qel_common/src/utf8.h"

namespace lumbra::common::hwcodec {
namespace {

using qel_common::Error;
using qel_common::Result;
using qel_common::json::field;
using qel_common::json::Reader;
using qel_common::json::Writer;

// The position is the enumerator's number, so the order must follow `DataFormat`: "H265" at index
// 1 is `DataFormat::H265`.
constexpr std::array<std::string_view, 5> DATA_FORMAT_NAMES = {"H264", "H265", "VP8", "VP9", "AV1"};
constexpr std::array<std::string_view, 12> HW_DEVICE_TYPE_NAMES = {
    "AV_HWDEVICE_TYPE_NONE",         "AV_HWDEVICE_TYPE_VDPAU",      "AV_HWDEVICE_TYPE_CUDA",
    "AV_HWDEVICE_TYPE_VAAPI",        "AV_HWDEVICE_TYPE_DXVA2",      "AV_HWDEVICE_TYPE_QSV",
    "AV_HWDEVICE_TYPE_VIDEOTOOLBOX", "AV_HWDEVICE_TYPE_D3D11VA",    "AV_HWDEVICE_TYPE_DRM",
    "AV_HWDEVICE_TYPE_OPENCL",       "AV_HWDEVICE_TYPE_MEDIACODEC", "AV_HWDEVICE_TYPE_VULKAN",
};
// Ties the table's length to the last enumerator, 11 + 1 = 12. It compares lengths only: two
// swapped names still compile, and an enumerator put after VULKAN has to be named here instead.
static_assert(static_cast<size_t>(HwDeviceType::AV_HWDEVICE_TYPE_VULKAN) + 1 ==
              HW_DEVICE_TYPE_NAMES.size());

// The enumerator whose name the next string is; any other name is an error.
template <typename Enum, size_t N>
Result<void> read_named(Reader& r, const std::array<std::string_view, N>& names, Enum& out) {
  auto text = r.read_string_view();
  if (!text) return text.error();
  // The index of the match becomes the enumerator: "VP9" is found at i = 3 and gives
  // `DataFormat::VP9`. The comparison is exact, so "h264" runs through to the error and leaves
  // `out` as it was.
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == *text) {
      out = static_cast<Enum>(i);
      return {};
    }
  }
  return Error("unknown variant");
}

std::string codec_debug_text(const CodecInfo& codec) {
  using qel_common::config::quoted_text;
  // Names are quoted and escaped, while format and device names stand bare because they come from
  // the fixed tables.
  return "CodecInfo { name: " + quoted_text(codec.name) +
         ", mc_name: " + (codec.mc_name ? "Some(" + quoted_text(*codec.mc_name) + ")" : "None") +
         ", format: " + std::string(data_format_name(codec.format)) +
         ", priority: " + std::to_string(codec.priority) +
         ", hwdevice: " + std::string(hw_device_type_name(codec.hwdevice)) + " }";
}

std::string codecs_debug_text(const std::vector<CodecInfo>& codecs) {
  std::string out = "[";
  for (size_t i = 0; i < codecs.size(); ++i) {
    // The separator goes before every codec but the first, so an empty list comes out as "[]".
    out += (i == 0 ? "" : ", ") + codec_debug_text(codecs[i]);
  }
  return out + "]";
}

}  // namespace

std::string_view data_format_name(DataFormat format) {
  // `at` throws for a number outside the enum instead of reading past the table.
  return DATA_FORMAT_NAMES.at(static_cast<size_t>(format));
}

std::string_view hw_device_type_name(HwDeviceType type) {
  return HW_DEVICE_TYPE_NAMES.at(static_cast<size_t>(type));
}

Result<void> read_value(Reader& r, DataFormat& out) {
  return read_named(r, DATA_FORMAT_NAMES, out);
}

Result<void> read_value(Reader& r, HwDeviceType& out) {
  return read_named(r, HW_DEVICE_TYPE_NAMES, out);
}

Result<void> read_value(Reader& r, CodecInfo& out) {
  auto type = r.peek();
  if (!type) return type.error();
  if (*type == qel_common::json::Type::Array) {
    // The array form goes by position, so this argument order is part of the format. `mc_name` is
    // in neither form and keeps the value it had.
    return qel_common::json::read_elements(r, out.name, out.format, out.priority, out.hwdevice);
  }
  return qel_common::json::read_fields(r, field("name", out.name), field("format", out.format),
                                       field("priority", out.priority),
                                       field("hwdevice", out.hwdevice));
}

Result<void> read_value(Reader& r, HwCodecConfig& out) {
  auto type = r.peek();
  if (!type) return type.error();
  if (*type == qel_common::json::Type::Array) {
    // Unlike a codec, this array may stop early: `[9]` sets the signature and leaves both lists as
    // they were.
    return qel_common::json::read_leading_elements(r, out.signature, out.ram_encode,
                                                   out.ram_decode);
  }
  // Every member may be missing; read_named_fields still refuses one that repeats.
  auto seen = qel_common::json::read_named_fields(
      r,
      [&r](auto& value) {
        using qel_common::json::read_value;
        // The using declaration brings the library's overloads into reach for members of plain
        // types such as the signature.
        return read_value(r, value);
      },
      field("signature", out.signature), field("ram_encode", out.ram_encode),
      field("ram_decode", out.ram_decode));
  if (!seen) return seen.error();
  return {};
}

void write_value(Writer& w, DataFormat value) { w.string(data_format_name(value)); }

void write_value(Writer& w, HwDeviceType value) { w.string(hw_device_type_name(value)); }

void write_value(Writer& w, const CodecInfo& value) {
  qel_common::json::write_fields(w, field("name", value.name), field("format", value.format),
                                 field("priority", value.priority),
                                 field("hwdevice", value.hwdevice));
}

void write_value(Writer& w, const HwCodecConfig& value) {
  qel_common::json::write_fields(w, field("signature", value.signature),
                                 field("ram_encode", value.ram_encode),
                                 field("ram_decode", value.ram_decode));
}

Result<HwCodecConfig> HwCodecConfig::from_json(std::string_view text) {
  return qel_common::json::read_document(text, [](Reader& r) -> Result<HwCodecConfig> {
    // Starting from a default record is what gives missing members their defaults. After an error
    // the partly filled record is dropped.
    HwCodecConfig record;
    if (auto ok = read_value(r, record); !ok) return ok.error();
    return record;
  });
}

Result<std::string> HwCodecConfig::to_json() const {
  // `write_value` returns nothing and so cannot report a bad name; both lists are checked before
  // any text is written. Codec names are the only free text in the output.
  for (const auto* codecs : {&ram_encode, &ram_decode}) {
    for (const CodecInfo& codec : *codecs) {
      if (!qel_common::utf8::is_valid(codec.name)) return Error("codec name is not UTF-8");
    }
  }
  std::string out;
  {
    // The inner scope ends the writer's life before the string it writes to is moved away.
    Writer w(out);
    write_value(w, *this);
  }
  return {boost::system::in_place_value, std::move(out)};
}

std::string HwCodecConfig::debug_text() const {
  return "HwCodecConfig { signature: " + std::to_string(signature) +
         ", ram_encode: " + codecs_debug_text(ram_encode) +
         ", ram_decode: " + codecs_debug_text(ram_decode) + " }";
}

}  // namespace lumbra::common::hwcodec
