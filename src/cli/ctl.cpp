#include "cli/ctl.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iomanip>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "app/paths.h"
#include "base/prompter.h"
#include "base/result.h"
#include "keys/default_key_map.h"
#include "keys/key_assignment.h"
#include "keys/key_tables.h"
#include "link/commands.h"
#include "macros/macro_record.h"
#include "profiles/keyboard_ops.h"
#include "profiles/profile_file.h"

namespace tessaron::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kEditFunctionIds[keys::kEditFunctionCount] = {
    "IDS_COMPOSITE_FUNC_KEY_OPEN",  "IDS_COMPOSITE_FUNC_KEY_NEW",
    "IDS_COMPOSITE_FUNC_KEY_UNDO",  "IDS_COMPOSITE_FUNC_KEY_SAVE",
    "IDS_COMPOSITE_FUNC_KEY_COPY",  "IDS_COMPOSITE_FUNC_KEY_CUT",
    "IDS_COMPOSITE_FUNC_KEY_PASTE", "IDS_COMPOSITE_FUNC_KEY_FIND",
    "IDS_COMPOSITE_FUNC_KEY_SELECT_ALL", "IDS_COMPOSITE_FUNC_KEY_ZOOMOUT",
    "IDS_COMPOSITE_FUNC_KEY_ZOOMIN"};

constexpr const char* kTypeNames[] = {"default",    "disabled",   "single key",
                                      "launch program", "macro", "stop macro",
                                      "text block", "media",      "editing function"};

// Collects what the core would show in message boxes.
class CollectingPrompter final : public Prompter {
 public:
  std::vector<std::string> messages;
  void Message(std::string_view text, std::string_view) override { messages.emplace_back(text); }
  bool AskYesNo(std::string_view, bool) override { return false; }
  std::optional<std::string> OpenFile(const FileDialog&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const FileDialog&) override { return std::nullopt; }
  std::optional<uint32_t> ChooseColour(uint32_t) override { return std::nullopt; }
};

std::string Hex(unsigned value, int digits) {
  std::ostringstream text;
  text << "0x" << std::hex << std::setw(digits) << std::setfill('0') << value;
  return text.str();
}

// The name of a table entry within its layer: the key, a G key, or its number.
std::string EntryName(int entry, const TextSource& texts) {
  if (entry < 256) return keys::KeyName(keys::KeyIndexToCode(static_cast<uint16_t>(entry)), texts);
  const int g = entry - keys::kGKeyFirstEntry;
  if (g < 2 * keys::kGKeysPerBank) {
    return "G" + std::to_string(g % keys::kGKeysPerBank + 1) + (g < keys::kGKeysPerBank ? " (bank A)" : " (bank B)");
  }
  return "entry " + std::to_string(entry);
}

Json DescribeEntry(const profiles::ProfileData& data, int layer, int entry, const TextSource& texts) {
  const int index = layer * keys::kEntriesPerLayer + entry;
  const keys::KeyEntry e = data.entry(index);
  Json item;
  item["entry"] = entry;
  item["key"] = EntryName(entry, texts);
  item["type"] = e.type < std::size(kTypeNames) ? kTypeNames[e.type] : "type " + std::to_string(e.type);
  switch (e.type) {
    case keys::kEntrySingleKey:
      item["target"] = keys::KeyName(static_cast<uint16_t>(e.value), texts);
      item["target_code"] = Hex(e.value, 3);
      break;
    case keys::kEntryLaunch:
      item["program"] = macros::Utf16ToUtf8(data.slot(index).text);
      break;
    case keys::kEntryText:
      item["text"] = macros::Utf16ToUtf8(data.slot(index).text);
      break;
    case keys::kEntryMacro:
      item["macro_id"] = e.value;
      if (e.code != 0) item["loop_count"] = e.code;
      break;
    case keys::kEntryMedia:
      item["media"] = e.value < keys::kMediaCount
                          ? texts.Text(keys::MediaList()[e.value].name_id)
                          : "media " + std::to_string(e.value);
      break;
    case keys::kEntryEditFunction:
      item["function"] = e.value < keys::kEditFunctionCount ? texts.Text(kEditFunctionIds[e.value])
                                                            : "function " + std::to_string(e.value);
      break;
    default:
      break;
  }
  return item;
}

Json Describe(const profiles::ProfileData& data, const TextSource& texts) {
  Json root;
  root["layers"] = Json::array();
  for (int layer = 0; layer < keys::kLayerCount; ++layer) {
    Json entries = Json::array();
    for (int entry = 0; entry < keys::kEntriesPerLayer; ++entry) {
      if (data.entry(layer * keys::kEntriesPerLayer + entry).type != keys::kEntryDefault) {
        entries.push_back(DescribeEntry(data, layer, entry, texts));
      }
    }
    Json item;
    item["layer"] = layer;
    item["profile"] = layer < keys::kDownloadedLayers ? std::to_string(layer + 1) : "default";
    item["entries"] = std::move(entries);
    root["layers"].push_back(std::move(item));
  }
  root["macros"] = Json::array();
  for (size_t i = 0; i < data.macros().size(); ++i) {
    const macros::MacroRecord& record = data.macros()[i];
    Json actions = Json::array();
    for (size_t j = 0; j < macros::ActionCount(record); ++j) {
      const macros::MacroAction& action = record.actions[j];
      actions.push_back({{"key", keys::KeyName(action.key_code, texts)},
                         {"key_code", Hex(action.key_code, 3)},
                         {"state", action.state == macros::kRelease ? "release" : "press"},
                         {"delay_ms", action.delay_ms}});
    }
    root["macros"].push_back({{"position", i},
                              {"id", record.id},
                              {"name", macros::Utf16ToUtf8(macros::Name(record))},
                              {"cycles", record.cycles},
                              {"play_mode", record.play_mode},
                              {"actions", std::move(actions)}});
  }
  return root;
}

}  // namespace

std::filesystem::path DocumentsFolder() { return app::DocumentsDir(); }

std::string ExportJson(const profiles::ProfileData& data, const TextSource& texts) {
  return Describe(data, texts).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string ExportText(const profiles::ProfileData& data, const TextSource& texts) {
  const Json root = Describe(data, texts);
  std::ostringstream out;
  for (const Json& layer : root["layers"]) {
    out << "layer " << layer["layer"].get<int>() << " (profile " << layer["profile"].get<std::string>()
        << ")\n";
    for (const Json& entry : layer["entries"]) {
      out << "  " << entry["key"].get<std::string>() << ": " << entry["type"].get<std::string>();
      for (const char* detail : {"target", "program", "text", "macro_id", "loop_count", "media", "function"}) {
        if (entry.contains(detail)) out << " " << detail << "=" << entry[detail].dump(-1, ' ', false, Json::error_handler_t::replace);
      }
      out << "\n";
    }
  }
  for (const Json& macro : root["macros"]) {
    out << "macro " << macro["id"].get<int>() << " " << macro["name"].dump(-1, ' ', false, Json::error_handler_t::replace)
        << " cycles " << macro["cycles"].get<int>() << ", " << macro["actions"].size() << " actions\n";
    for (const Json& action : macro["actions"]) {
      out << "  " << action["state"].get<std::string>() << " " << action["key"].get<std::string>() << ", then "
          << action["delay_ms"].get<uint32_t>() << " ms\n";
    }
  }
  return out.str();
}

struct Ctl::Keyboard {
  explicit Keyboard(link::Link& link) : commands(link) {}
  link::CommandSet commands;
  keys::KeyMap default_map = keys::BuiltInDefaultKeyMap();
  uint8_t device_block[link::kDeviceBlockSize] = {};
  CollectingPrompter prompter;

  size_t capacity() const { return device_block[link::kDeviceBlockMacroCapacity] * link::kMacroCapacityUnit; }
  profiles::KeyboardContext Context(const TextSource& texts) {
    return {commands, default_map, capacity(), prompter, texts};
  }
};

Ctl::Ctl(link::Transport& transport, Clock& clock, Environment environment)
    : m_link(transport, clock), m_env(environment) {}

Ctl::~Ctl() = default;

int Ctl::Fail(int code, const std::string& line) {
  m_env.err << "tessaronctl: " << line << "\n";
  return code;
}

std::unique_ptr<Ctl::Keyboard> Ctl::Attach(int* code) {
  if (m_link.DeviceCount() <= 0) {
    *code = Fail(kExitNoKeyboard, "no keyboard found");
    return nullptr;
  }
  auto keyboard = std::make_unique<Keyboard>(m_link);
  uint8_t map[keys::kKeyMapWireSize];
  if (keyboard->commands.ReadDefaultKeyBlock(map) == kOk) {
    std::copy(std::begin(map), std::end(map), keyboard->default_map.begin());
  }
  if (keyboard->commands.ReadDeviceBlock(keyboard->device_block) != kOk) {
    *code = Fail(kExitKeyboardFailed, "the keyboard does not answer");
    return nullptr;
  }
  return keyboard;
}

int Ctl::Run(const std::vector<std::string>& args) {
  std::string device;
  std::string trace_file;
  CLI::App app{"tessaronctl: configure the keyboard from the command line", "tessaronctl"};
  app.set_version_flag("--version", "tessaronctl 0.1.0");
  app.require_subcommand(1);
  // Read by the program before the library starts (it chooses the keyboard at its start); here
  // only so that it is part of the usage.
  app.add_option("--device", device,
                 "The keyboard to use when several are attached: its USB port (as in "
                 "\"tessaronctl info\"), serial number or hidraw node");
  // Also read by the program before the keyboard is touched.
  app.add_option("--trace", trace_file,
                 "Write every report to and from the keyboard, with its time, to this file (for a "
                 "bug report)");
  std::string file;
  int profile = -1;
  bool json = false;

  auto* info = app.add_subcommand("info", "Show the keyboard: active profile, macro space, effects");
  auto* backup = app.add_subcommand("backup", "Write the keyboard's configuration to a .fwc file");
  backup->add_option("FILE", file, "the file to write")->required();
  auto* restore = app.add_subcommand("restore", "Write a .fwc file's configuration to the keyboard");
  restore->add_option("FILE", file, "the file to read")->required();
  auto* select = app.add_subcommand("profile", "Show the active profile, or make profile N active");
  select->add_option("N", profile, "0, 1, 2 for profiles 1 to 3; 3 for the default profile")
      ->check(CLI::Range(0, 3));
  auto* exporter = app.add_subcommand("export", "Show a .fwc file's configuration");
  exporter->add_option("FILE", file, "the file to read")->required();
  exporter->add_flag("--json", json, "as JSON");

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return app.exit(error, m_env.out, m_env.err) == 0 ? kExitOk : kExitUsage;
  }
  if (info->parsed()) return Info();
  if (backup->parsed()) return Backup(file);
  if (restore->parsed()) return Restore(file);
  if (select->parsed()) return Profile(profile);
  return Export(file, json);
}

int Ctl::Info() {
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  const int active = keyboard->device_block[link::kDeviceBlockActiveProfile];
  m_env.out << "keyboard: present\n";
  if (const std::string name = m_link.transport().DeviceName(); !name.empty()) {
    m_env.out << "device: " << name << "\n";
  }
  m_env.out << "active profile: " << active
            << (active <= 2 ? " (profile " + std::to_string(active + 1) + ")" : " (default profile)") << "\n";
  m_env.out << "macro capacity: " << keyboard->capacity() << " bytes\n";
  m_env.out << "effects:";
  for (size_t i = link::kDeviceBlockEffects; i < link::kDeviceBlockSize; ++i) {
    if (keyboard->device_block[i] != 0) m_env.out << " " << int{keyboard->device_block[i]};
  }
  m_env.out << "\n";
  return kExitOk;
}

int Ctl::Backup(const std::string& file) {
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  profiles::ProfileData data;
  if (profiles::ReadKeyboardConfiguration(keyboard->Context(m_env.texts), data) != kOk) {
    return Fail(kExitKeyboardFailed, "reading the keyboard's configuration failed");
  }
  if (profiles::WriteProfileFile(data, file) != 1) return Fail(kExitFileError, "cannot write " + file);
  m_env.out << "written " << file << " (" << data.macros().size() << " macros)\n";
  return kExitOk;
}

int Ctl::Restore(const std::string& file) {
  // The file is judged before the keyboard is touched.
  {
    std::vector<uint8_t> bytes;
    if (profiles::ReadProfileBytes(file, bytes) != 1) return Fail(kExitFileError, "cannot read " + file);
    profiles::ProfileData probe;
    std::string reason;
    if (!profiles::ParseProfile(bytes, probe, &reason)) {
      return Fail(kExitBadFile, "wrong file format: " + file + ": " + reason);
    }
  }
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  profiles::ProfileData working;
  profiles::ProfileData download;
  const profiles::RestoreOutcome outcome = profiles::RestoreProfileFile(
      keyboard->Context(m_env.texts), working, download, file, m_env.documents);
  const auto& messages = keyboard->prompter.messages;
  const bool too_big =
      std::find(messages.begin(), messages.end(), profiles::kMacroSpaceMessage) != messages.end();
  const bool names_dropped =
      std::find(messages.begin(), messages.end(), profiles::kNamesDroppedMessage) != messages.end();
  switch (outcome.result) {
    case profiles::RestoreResult::kRefused:
      return Fail(kExitBadFile, "wrong file format: " + file + ": " + outcome.reason);
    case profiles::RestoreResult::kNotDownloaded:
      if (too_big) {
        return Fail(kExitKeyboardFailed, "the macros need more than the keyboard's " +
                                             std::to_string(keyboard->capacity()) + " bytes of macro space");
      }
      if (m_link.DeviceCount() <= 0) {
        return Fail(kExitKeyboardFailed,
                    "the keyboard was disconnected before it took the whole configuration");
      }
      return Fail(kExitKeyboardFailed, "the keyboard did not take the configuration");
    case profiles::RestoreResult::kDone:
      break;
  }
  if (names_dropped) m_env.err << "tessaronctl: warning: not enough macro space for the names; macros stored without names\n";
  m_env.out << "restored " << file << "\n";
  return kExitOk;
}

int Ctl::Profile(int n) {
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  if (n < 0) {
    m_env.out << int{keyboard->device_block[link::kDeviceBlockActiveProfile]} << "\n";
    return kExitOk;
  }
  const std::optional<int> result = profiles::SetKeyboardProfile(keyboard->commands, n);
  if (!result) return Fail(kExitKeyboardFailed, "the keyboard does not answer");
  if (*result < 0) return Fail(kExitKeyboardFailed, "the keyboard refused the profile change");
  return kExitOk;
}

int Ctl::Export(const std::string& file, bool json) {
  std::vector<uint8_t> bytes;
  if (profiles::ReadProfileBytes(file, bytes) != 1) return Fail(kExitFileError, "cannot read " + file);
  profiles::ProfileData data;
  std::string reason;
  if (!profiles::ParseProfile(bytes, data, &reason)) {
    return Fail(kExitBadFile, "wrong file format: " + file + ": " + reason);
  }
  m_env.out << (json ? ExportJson(data, m_env.texts) : ExportText(data, m_env.texts));
  return kExitOk;
}

}  // namespace tessaron::cli
