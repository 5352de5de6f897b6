// The hardware-codec capability record: which hardware encoders and decoders a separate check
// found on this machine. It arrives as JSON over the local channel, is kept in memory and in a
// file of its own, and is handed out again; the dispatcher calls `set`, `get_set_value` and
// `to_json`. The check that produces it is started by check_process.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/json/reader.h"
#include "libs/qel_common/src/json/writer.h"

namespace lumbra::common::hwcodec {

enum class DataFormat { H264, H265, VP8, VP9, AV1 };

// The encoder library's hardware device types, in its order; JSON carries the enumerator names.
enum class HwDeviceType {
  AV_HWDEVICE_TYPE_NONE,
  AV_HWDEVICE_TYPE_VDPAU,
  AV_HWDEVICE_TYPE_CUDA,
  AV_HWDEVICE_TYPE_VAAPI,
  AV_HWDEVICE_TYPE_DXVA2,
  AV_HWDEVICE_TYPE_QSV,
  AV_HWDEVICE_TYPE_VIDEOTOOLBOX,
  AV_HWDEVICE_TYPE_D3D11VA,
  AV_HWDEVICE_TYPE_DRM,
  AV_HWDEVICE_TYPE_OPENCL,
  AV_HWDEVICE_TYPE_MEDIACODEC,
  AV_HWDEVICE_TYPE_VULKAN,
};

// "H264" ... "AV1"; "AV_HWDEVICE_TYPE_NONE" ... "AV_HWDEVICE_TYPE_VULKAN".
std::string_view data_format_name(DataFormat format);
std::string_view hw_device_type_name(HwDeviceType type);

struct CodecInfo {
  std::string name;
  std::optional<std::string> mc_name;  // never in JSON, shown in the debug text only
  DataFormat format = DataFormat::H264;
  int32_t priority = 0;
  HwDeviceType hwdevice = HwDeviceType::AV_HWDEVICE_TYPE_NONE;

  friend bool operator==(const CodecInfo&, const CodecInfo&) = default;
};

struct HwCodecConfig {
  uint64_t signature = 0;  // supplied with the record; only stored and handed back
  std::vector<CodecInfo> ram_encode;
  std::vector<CodecInfo> ram_decode;

  friend bool operator==(const HwCodecConfig&, const HwCodecConfig&) = default;

  // The record a JSON text holds: an object of "signature", "ram_encode" and "ram_decode"
  // (missing members default, others are skipped, none may repeat) or an array of up to those
  // three values in that order. A codec is an object of all four of "name", "format",
  // "priority" and "hwdevice" (others skipped, none repeated) or an array of exactly those.
  [[nodiscard]] static qel_common::Result<HwCodecConfig> from_json(std::string_view text);
  // The compact JSON text, as the local channel carries it; fails when a codec's name is not
  // UTF-8, which no JSON text may hold.
  [[nodiscard]] qel_common::Result<std::string> to_json() const;
  // Each field by name, codecs with all five of theirs, for the log.
  std::string debug_text() const;

  // Accepts a record from the channel: the record `json` holds, or the default one when it
  // holds none, is stored in the "_hwcodec" file and becomes the record handed out. May be
  // called from any thread, as may the two below.
  static void set(std::string json);
  // A copy of the last accepted record; nothing before the first.
  static std::optional<HwCodecConfig> get_set_value();
  // Whether a record has been accepted in the life of the process.
  static bool already_set();
};

[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, DataFormat& out);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, HwDeviceType& out);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, CodecInfo& out);
[[nodiscard]] qel_common::Result<void> read_value(qel_common::json::Reader& r, HwCodecConfig& out);
void write_value(qel_common::json::Writer& w, DataFormat value);
void write_value(qel_common::json::Writer& w, HwDeviceType value);
void write_value(qel_common::json::Writer& w, const CodecInfo& value);
void write_value(qel_common::json::Writer& w, const HwCodecConfig& value);

}  // namespace lumbra::common::hwcodec
