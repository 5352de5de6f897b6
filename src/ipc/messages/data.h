// `Data`, the one message of the local channel: a tagged union of 60 kinds at fixed positions.
// `Data::index()` is the kind's position (the number the service logs as "Discriminant(n)"),
// so the order below must never change. The JSON form is in data_json.h; the content families
// owned elsewhere (FS, keyboard, file jobs, records) live in files of their own.
//
// Each kind is a struct in `libtessavar::ipc::data` named like the kind, of the shapes that
// json/tagged.h describes: unit kinds are empty, newtype and tuple kinds hold `value`, struct kinds
// have named fields, listed once by `fields` (json/struct_kind.h). A message owns everything it
// holds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/json/values.h"
#include "src/ipc/messages/control.h"
#include "src/ipc/messages/file_jobs.h"
#include "src/ipc/messages/fs.h"
#include "src/ipc/messages/keyboard.h"
#include "src/ipc/messages/message_bytes.h"
#include "src/ipc/messages/portable_service.h"
#include "src/privacy_mode/privacy_mode_state.h"
#include "src/whiteboard/custom_event.h"

namespace libtessavar::ipc {
namespace data {

// A struct kind with no member called `value`, which is what sends it through `fields`. It is also
// the first alternative of the variant, so a default-constructed `Data` holds a `Login` with zero,
// false and empty members.
struct Login {
  // `Kinds::find` compares this text exactly and returns the first match, so a tag reused by a
  // later kind would never select that kind.
  static constexpr std::string_view TAG = "Login";
  int32_t id = 0;
  bool is_file_transfer = false;
  bool is_view_camera = false;
  bool is_terminal = false;
  std::string peer_id;
  std::string name;
  std::string avatar;
  bool authorized = false;
  std::string port_forward;
  bool keyboard = false;
  bool clipboard = false;
  bool audio = false;
  bool file = false;
  bool file_transfer_enabled = false;
  bool restart = false;
  bool recording = false;
  bool block_input = false;
  bool privacy_mode = false;
  bool from_switch = false;
  // The defaulted comparison picks up new members by itself; the list in `fields` does not.
  friend bool operator==(const Login&, const Login&) = default;

  // `Self` deduces to `const Login` when writing and to `Login` when reading, so one list serves
  // both directions.
  template <typename Self>
  static auto fields(Self& s) {
    using qel_common::json::field;
    // The tuple order is the written order. A member missing from this list still compiles, but it
    // is not written and keeps its default after a read.
    return std::tuple{field("id", s.id),
                      field("is_file_transfer", s.is_file_transfer),
                      field("is_view_camera", s.is_view_camera),
                      field("is_terminal", s.is_terminal),
                      field("peer_id", s.peer_id),
                      field("name", s.name),
                      field("avatar", s.avatar),
                      field("authorized", s.authorized),
                      field("port_forward", s.port_forward),
                      field("keyboard", s.keyboard),
                      field("clipboard", s.clipboard),
                      field("audio", s.audio),
                      field("file", s.file),
                      field("file_transfer_enabled", s.file_transfer_enabled),
                      field("restart", s.restart),
                      field("recording", s.recording),
                      field("block_input", s.block_input),
                      field("privacy_mode", s.privacy_mode),
                      field("from_switch", s.from_switch)};
  }
};

// The single member is named `text`, not `value`, so the content is an object:
// {"t":"ChatMessage","c":{"text":"hi"}}. Renaming it to `value` would turn the content into a bare
// string and break the exchange with peers using the present form.
struct ChatMessage {
  static constexpr std::string_view TAG = "ChatMessage";
  std::string text;
  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;

  template <typename Self>
  static auto fields(Self& s) {
    return std::tuple{qel_common::json::field("text", s.text)};
  }
};

// Both fields are required on input: {"name":"audio"} without "enabled" is refused rather than
// read as false.
struct SwitchPermission {
  static constexpr std::string_view TAG = "SwitchPermission";
  std::string name;
  bool enabled = false;
  friend bool operator==(const SwitchPermission&, const SwitchPermission&) = default;

  template <typename Self>
  static auto fields(Self& s) {
    using qel_common::json::field;
    return std::tuple{field("name", s.name), field("enabled", s.enabled)};
  }
};

// {"t":"SystemInfo"} reads as nothing because `value` is an optional. Writing still emits a "c"
// key, since the kind is not empty in the sense of `IS_UNIT`.
struct SystemInfo {
  static constexpr std::string_view TAG = "SystemInfo";
  std::optional<std::string> value{};
  friend bool operator==(const SystemInfo&, const SystemInfo&) = default;
};
// The content is the bare number, as in {"t":"ClickTime","c":5}; without "c" the message is
// refused, not read as 0.
struct ClickTime {
  static constexpr std::string_view TAG = "ClickTime";
  int64_t value{};
  friend bool operator==(const ClickTime&, const ClickTime&) = default;
};
struct MouseMoveTime {
  static constexpr std::string_view TAG = "MouseMoveTime";
  int64_t value{};
  friend bool operator==(const MouseMoveTime&, const MouseMoveTime&) = default;
};
// The static `TAG` does not count as data, so the struct is empty and is written as
// {"t":"Authorize"}. Adding any data member would change its JSON shape.
struct Authorize {
  static constexpr std::string_view TAG = "Authorize";
  friend bool operator==(const Authorize&, const Authorize&) = default;
};
// With no members, two of these are equal by definition, so comparing two `Data` values that both
// hold it comes down to the variant index.
struct Close {
  static constexpr std::string_view TAG = "Close";
  friend bool operator==(const Close&, const Close&) = default;
};
// Nothing and 0 are different values here, so test for presence before using the number.
struct UserSid {
  static constexpr std::string_view TAG = "UserSid";
  std::optional<uint32_t> value{};
  friend bool operator==(const UserSid&, const UserSid&) = default;
};
// The optional wraps the whole pair: either both the number and the flag are there, or neither is.
// A pair holding false is not the same as nothing.
struct OnlineStatus {
  static constexpr std::string_view TAG = "OnlineStatus";
  std::optional<std::pair<int64_t, bool>> value{};
  friend bool operator==(const OnlineStatus&, const OnlineStatus&) = default;
};
// Only the second half is optional. `IS_OPTIONAL_NEWTYPE` looks at the type of `value` itself,
// which is a pair, so a message without "c" is refused. Within this namespace plain `Config` means
// this kind, hence the full qualification in `SyncConfig`.
struct Config {
  static constexpr std::string_view TAG = "Config";
  std::pair<std::string, std::optional<std::string>> value{};
  friend bool operator==(const Config&, const Config&) = default;
};
// Three states are distinct: nothing, an empty map and a filled map. The map keeps its keys unique
// and sorted, so iteration order does not depend on insertion order.
struct Options {
  static constexpr std::string_view TAG = "Options";
  std::optional<std::map<std::string, std::string>> value{};
  friend bool operator==(const Options&, const Options&) = default;
};
// Nothing is distinct from a present 0.
struct NatType {
  static constexpr std::string_view TAG = "NatType";
  std::optional<int32_t> value{};
  friend bool operator==(const NatType&, const NatType&) = default;
};
// Both byte strings come together or not at all, though either may be empty when present.
struct ConfirmedKey {
  static constexpr std::string_view TAG = "ConfirmedKey";
  std::optional<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> value{};
  friend bool operator==(const ConfirmedKey&, const ConfirmedKey&) = default;
};
// An empty vector is a valid message, but a missing "c" is not read as one.
struct RawMessage {
  static constexpr std::string_view TAG = "RawMessage";
  std::vector<uint8_t> value{};
  friend bool operator==(const RawMessage&, const RawMessage&) = default;
};
// A missing "c" reads as nothing, which differs from a present server record with empty members.
struct Socks {
  static constexpr std::string_view TAG = "Socks";
  std::optional<qel_common::config::Socks5Server> value{};
  friend bool operator==(const Socks&, const Socks&) = default;
};
struct FS {
  static constexpr std::string_view TAG = "FS";
  // The `ipc::` is needed: inside this struct a plain `FS` names the struct itself, which cannot
  // be its own member. The family has its own tags, so its envelope sits inside this kind's "c".
  ipc::FS value{};
  friend bool operator==(const FS&, const FS&) = default;
};
struct Test {
  static constexpr std::string_view TAG = "Test";
  friend bool operator==(const Test&, const Test&) = default;
};
// One optional around the pair keeps the two configurations together, so a message cannot carry
// one without the other. Both are held by value, so copying the message copies both.
struct SyncConfig {
  static constexpr std::string_view TAG = "SyncConfig";
  std::optional<std::pair<qel_common::config::Config, qel_common::config::Config2>> value{};
  friend bool operator==(const SyncConfig&, const SyncConfig&) = default;
};
// A plain bool makes "c" required: {"t":"ClipboardFileEnabled"} is refused instead of being taken
// as false.
struct ClipboardFileEnabled {
  static constexpr std::string_view TAG = "ClipboardFileEnabled";
  bool value{};
  friend bool operator==(const ClipboardFileEnabled&, const ClipboardFileEnabled&) = default;
};
// The middle element is the type from `privacy_mode`, not this kind of the same name, so its
// qualification must stay. The braces start the number at 0.
struct PrivacyModeState {
  static constexpr std::string_view TAG = "PrivacyModeState";
  std::tuple<int32_t, privacy_mode::PrivacyModeState, std::string> value{};
  friend bool operator==(const PrivacyModeState&, const PrivacyModeState&) = default;
};
struct TestRendezvousServer {
  static constexpr std::string_view TAG = "TestRendezvousServer";
  friend bool operator==(const TestRendezvousServer&, const TestRendezvousServer&) = default;
};
struct Deployed {
  static constexpr std::string_view TAG = "Deployed";
  friend bool operator==(const Deployed&, const Deployed&) = default;
};
// Although `ipc::DataKeyboard` has no members, this struct has one, so `IS_UNIT` is false and it
// is written as {"t":"Keyboard","c":null}. Reading that text fails in the content reader.
struct Keyboard {
  static constexpr std::string_view TAG = "Keyboard";
  ipc::DataKeyboard value{};
  friend bool operator==(const Keyboard&, const Keyboard&) = default;
};
// Input fails either way for now: without "c" the envelope check refuses it, and with "c" the
// content reader does.
struct KeyboardResponse {
  static constexpr std::string_view TAG = "KeyboardResponse";
  ipc::DataKeyboardResponse value{};
  friend bool operator==(const KeyboardResponse&, const KeyboardResponse&) = default;
};
// Like `Keyboard`, written with a null content that does not read back.
struct Mouse {
  static constexpr std::string_view TAG = "Mouse";
  ipc::DataMouse value{};
  friend bool operator==(const Mouse&, const Mouse&) = default;
};
// Tagged enum within tagged enum, so two envelopes nest:
// {"t":"Control","c":{"t":"Resolution","c":{...}}}. An error in the inner one fails the whole
// message.
struct Control {
  static constexpr std::string_view TAG = "Control";
  ipc::DataControl value{};
  friend bool operator==(const Control&, const Control&) = default;
};
// The content is a bare string, as in {"t":"Theme","c":"dark"}. An empty string is carried as a
// value, while a missing "c" is refused.
struct Theme {
  static constexpr std::string_view TAG = "Theme";
  std::string value{};
  friend bool operator==(const Theme&, const Theme&) = default;
};
struct Language {
  static constexpr std::string_view TAG = "Language";
  std::string value{};
  friend bool operator==(const Language&, const Language&) = default;
};
// A real kind with its own tag and position 29, not the absence of a message, and not what a
// default-constructed `Data` holds.
struct Empty {
  static constexpr std::string_view TAG = "Empty";
  friend bool operator==(const Empty&, const Empty&) = default;
};
struct Disconnected {
  static constexpr std::string_view TAG = "Disconnected";
  friend bool operator==(const Disconnected&, const Disconnected&) = default;
};
// `ipc::` picks the family type over this kind of the same name, which wraps it in a second
// envelope.
struct DataPortableService {
  static constexpr std::string_view TAG = "DataPortableService";
  ipc::DataPortableService value{};
  friend bool operator==(const DataPortableService&, const DataPortableService&) = default;
};
struct SwitchSidesRequest {
  static constexpr std::string_view TAG = "SwitchSidesRequest";
  std::string value{};
  friend bool operator==(const SwitchSidesRequest&, const SwitchSidesRequest&) = default;
};
// The optional flag is only the last element, so "c" itself stays required. The flag has three
// states: nothing, false and true.
struct SwitchSidesUuid {
  static constexpr std::string_view TAG = "SwitchSidesUuid";
  std::tuple<std::string, std::string, std::optional<bool>> value{};
  friend bool operator==(const SwitchSidesUuid&, const SwitchSidesUuid&) = default;
};
struct SwitchSidesBack {
  static constexpr std::string_view TAG = "SwitchSidesBack";
  friend bool operator==(const SwitchSidesBack&, const SwitchSidesBack&) = default;
};
// Plain text as far as this type goes: no form is checked here, so a receiver must not assume a
// well-formed link.
struct UrlLink {
  static constexpr std::string_view TAG = "UrlLink";
  std::string value{};
  friend bool operator==(const UrlLink&, const UrlLink&) = default;
};
struct VoiceCallIncoming {
  static constexpr std::string_view TAG = "VoiceCallIncoming";
  friend bool operator==(const VoiceCallIncoming&, const VoiceCallIncoming&) = default;
};
struct StartVoiceCall {
  static constexpr std::string_view TAG = "StartVoiceCall";
  friend bool operator==(const StartVoiceCall&, const StartVoiceCall&) = default;
};
// The answer must be explicit: without "c" the message is refused, not read as false.
struct VoiceCallResponse {
  static constexpr std::string_view TAG = "VoiceCallResponse";
  bool value{};
  friend bool operator==(const VoiceCallResponse&, const VoiceCallResponse&) = default;
};
// Unlike `StartVoiceCall`, this one carries a string, so {"t":"CloseVoiceCall"} alone is refused;
// an empty string has to be sent as "c":"".
struct CloseVoiceCall {
  static constexpr std::string_view TAG = "CloseVoiceCall";
  std::string value{};
  friend bool operator==(const CloseVoiceCall&, const CloseVoiceCall&) = default;
};
// Both halves have the same type, so swapping them compiles without complaint; their order is part
// of the message form.
struct FileTransferLog {
  static constexpr std::string_view TAG = "FileTransferLog";
  std::pair<std::string, std::string> value{};
  friend bool operator==(const FileTransferLog&, const FileTransferLog&) = default;
};
struct CmErr {
  static constexpr std::string_view TAG = "CmErr";
  std::string value{};
  friend bool operator==(const CmErr&, const CmErr&) = default;
};
struct CheckHwcodec {
  static constexpr std::string_view TAG = "CheckHwcodec";
  friend bool operator==(const CheckHwcodec&, const CheckHwcodec&) = default;
};
// The optional keeps "no count" apart from a count of 0, a distinction `ControllingSessionCount`
// does not have.
struct VideoConnCount {
  static constexpr std::string_view TAG = "VideoConnCount";
  std::optional<uint64_t> value{};
  friend bool operator==(const VideoConnCount&, const VideoConnCount&) = default;
};
// Two strings of one type again: the order is fixed by position alone, and neither half may be
// left out.
struct WaylandScreencastRestoreToken {
  static constexpr std::string_view TAG = "WaylandScreencastRestoreToken";
  std::pair<std::string, std::string> value{};
  friend bool operator==(const WaylandScreencastRestoreToken&,
                         const WaylandScreencastRestoreToken&) = default;
};
struct HwCodecConfig {
  static constexpr std::string_view TAG = "HwCodecConfig";
  std::optional<std::string> value{};
  friend bool operator==(const HwCodecConfig&, const HwCodecConfig&) = default;
};
// The element type selects the `read_value` and `write_value` overloads, so replacing
// `MessageBytes` by a plain byte vector could change the JSON form. An empty list is valid; a
// missing "c" is not.
struct RemoveTrustedDevices {
  static constexpr std::string_view TAG = "RemoveTrustedDevices";
  std::vector<MessageBytes> value{};
  friend bool operator==(const RemoveTrustedDevices&, const RemoveTrustedDevices&) = default;
};
struct ClearTrustedDevices {
  static constexpr std::string_view TAG = "ClearTrustedDevices";
  friend bool operator==(const ClearTrustedDevices&, const ClearTrustedDevices&) = default;
};
// Nothing or a complete pair; one string alone cannot be represented.
struct InstallOption {
  static constexpr std::string_view TAG = "InstallOption";
  std::optional<std::pair<std::string, std::string>> value{};
  friend bool operator==(const InstallOption&, const InstallOption&) = default;
};
// Not optional, so a sender with no sessions must still send "c":0.
struct ControllingSessionCount {
  static constexpr std::string_view TAG = "ControllingSessionCount";
  uint64_t value{};
  friend bool operator==(const ControllingSessionCount&, const ControllingSessionCount&) = default;
};
struct ControlledPeers {
  static constexpr std::string_view TAG = "ControlledPeers";
  std::vector<std::string> value{};
  friend bool operator==(const ControlledPeers&, const ControlledPeers&) = default;
};
// Two levels of optional: the outer one says whether there is any content, the inner one whether a
// server comes with the string. Check the outer before touching the pair, since a pair without a
// server is still a present value.
struct SocksWs {
  static constexpr std::string_view TAG = "SocksWs";
  std::optional<std::pair<std::optional<qel_common::config::Socks5Server>, std::string>> value{};
  friend bool operator==(const SocksWs&, const SocksWs&) = default;
};
// The second half is itself a tagged enum, so its envelope nests inside the pair.
struct Whiteboard {
  static constexpr std::string_view TAG = "Whiteboard";
  std::pair<std::string, whiteboard::CustomEvent> value{};
  friend bool operator==(const Whiteboard&, const Whiteboard&) = default;
};
// Three states, where nothing must not be folded into false: test `has_value()` before the bool.
struct ControlPermissionsRemoteModify {
  static constexpr std::string_view TAG = "ControlPermissionsRemoteModify";
  std::optional<bool> value{};
  friend bool operator==(const ControlPermissionsRemoteModify&,
                         const ControlPermissionsRemoteModify&) = default;
};

}  // namespace data

// The kinds in their fixed order.
using DataVariant = std::variant<
    data::Login, data::ChatMessage, data::SwitchPermission, data::SystemInfo, data::ClickTime,
    data::MouseMoveTime, data::Authorize, data::Close, data::UserSid, data::OnlineStatus,
    data::Config, data::Options, data::NatType, data::ConfirmedKey, data::RawMessage, data::Socks,
    data::FS, data::Test, data::SyncConfig, data::ClipboardFileEnabled, data::PrivacyModeState,
    data::TestRendezvousServer, data::Deployed, data::Keyboard, data::KeyboardResponse, data::Mouse,
    data::Control, data::Theme, data::Language, data::Empty, data::Disconnected,
    data::DataPortableService, data::SwitchSidesRequest, data::SwitchSidesUuid,
    data::SwitchSidesBack, data::UrlLink, data::VoiceCallIncoming, data::StartVoiceCall,
    data::VoiceCallResponse, data::CloseVoiceCall, data::FileTransferLog, data::CmErr,
    data::ReadJobInitResult, data::FileBlockFromCM, data::FileReadDone, data::FileReadError,
    data::FileDigestFromCM, data::AllFilesResult, data::CheckHwcodec, data::VideoConnCount,
    data::WaylandScreencastRestoreToken, data::HwCodecConfig, data::RemoveTrustedDevices,
    data::ClearTrustedDevices, data::InstallOption, data::ControllingSessionCount,
    data::ControlledPeers, data::SocksWs, data::Whiteboard, data::ControlPermissionsRemoteModify>;

// The inherited constructors and assignment let a kind be used directly, as in `Data d =
// data::Close{}`. Reading puts a fresh kind in place before its content is read, so after a failed
// read the old message may be gone and the new one half filled; do not use it.
struct Data : DataVariant {
  using DataVariant::DataVariant;
  using DataVariant::operator=;
};

}  // namespace libtessavar::ipc
