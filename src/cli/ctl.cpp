#include "cli/ctl.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "app/paths.h"
#include "base/prompter.h"
#include "base/result.h"
#include "keys/default_key_map.h"
#include "keys/key_assignment.h"
#include "keys/key_tables.h"
#include "link/commands.h"
#include "link/report.h"
#include "macros/macro_record.h"
#include "profiles/keyboard_ops.h"
#include "profiles/profile_file.h"

namespace tessaron::cli {

namespace {

using Json = nlohmann::ordered_json;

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

}  // namespace

std::filesystem::path DocumentsFolder() { return app::DocumentsDir(); }

std::string ExportText(const profiles::ProfileData& data, const TextSource& texts) {
  const Json root = Json::parse(ExportJson(data, texts));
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
  auto* exporter = app.add_subcommand(
      "export", "Show a .fwc file's configuration, or without FILE the keyboard's (with its lighting)");
  exporter->add_option("FILE", file, "the file to read");
  exporter->add_flag("--json", json, "as JSON, the form import reads");
  auto* importer = app.add_subcommand(
      "import", "Write a configuration in JSON (as export --json writes it) to the keyboard");
  importer->add_option("FILE", file, "the file to read")->required();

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
  if (importer->parsed()) return Import(file);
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
  profiles::ProfileData data;
  if (file.empty()) {
    int code = kExitOk;
    auto keyboard = Attach(&code);
    if (!keyboard) return code;
    KeyboardLighting lighting;
    if (profiles::ReadKeyboardConfiguration(keyboard->Context(m_env.texts), data) != kOk ||
        ReadLighting(*keyboard, lighting) != kOk) {
      return Fail(kExitKeyboardFailed, "reading the keyboard's configuration failed");
    }
    m_env.out << (json ? ExportJson(data, m_env.texts, &lighting) : ExportText(data, m_env.texts));
    return kExitOk;
  }
  std::vector<uint8_t> bytes;
  if (profiles::ReadProfileBytes(file, bytes) != 1) return Fail(kExitFileError, "cannot read " + file);
  std::string reason;
  if (!profiles::ParseProfile(bytes, data, &reason)) {
    return Fail(kExitBadFile, "wrong file format: " + file + ": " + reason);
  }
  m_env.out << (json ? ExportJson(data, m_env.texts) : ExportText(data, m_env.texts));
  return kExitOk;
}

namespace {

constexpr size_t kMaxConfigText = 64u << 20;
constexpr int kColourChunk = 54;  // bytes per per-key colour request: 18 keys
constexpr int kColourWriteChunks = 8;  // keys 0..143, as the lighting panel sends a slot

bool ReadText(const std::string& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && text.size() <= kMaxConfigText;
}

int ChunkCount(size_t bytes) {
  return static_cast<int>((bytes + link::kMaxPayload - 1) / link::kMaxPayload);
}

}  // namespace

int Ctl::ReadLighting(Keyboard& keyboard, KeyboardLighting& out) {
  link::CommandSet& commands = keyboard.commands;
  int result = commands.BeginAccess();
  for (int p = 0; p < lighting::kLightingProfiles && result == kOk; ++p) {
    uint8_t reply[link::kMaxPayload];
    result = commands.ReadSettings(reply, static_cast<int>(link::kMaxPayload), lighting::RecordOffset(p));
    if (result == kOk) std::memcpy(&out.records[static_cast<size_t>(p)], reply, sizeof(lighting::LightingRecord));
    auto& slot = out.key_colours[static_cast<size_t>(p)];
    for (int i = 0; i * kColourChunk < static_cast<int>(kKeyColourBytes) && result == kOk; ++i) {
      result = commands.ReadKeyColours(reply, kColourChunk, i * kColourChunk / 3, p);
      const size_t at = static_cast<size_t>(i * kColourChunk);
      if (result == kOk) std::memcpy(slot.data() + at, reply, std::min<size_t>(kColourChunk, slot.size() - at));
    }
  }
  const int end = commands.EndAccess();
  return result != kOk ? result : end;
}

int Ctl::WriteLighting(Keyboard& keyboard, const Configuration& config) {
  link::CommandSet& commands = keyboard.commands;
  int result = commands.BeginAccess();
  for (int p = 0; p < lighting::kLightingProfiles && result == kOk; ++p) {
    const auto& patch = config.lighting[static_cast<size_t>(p)];
    if (std::any_of(patch.begin(), patch.end(), [](const auto& b) { return b.has_value(); })) {
      uint8_t record[link::kMaxPayload];
      result = commands.ReadSettings(record, static_cast<int>(link::kMaxPayload), lighting::RecordOffset(p));
      if (result != kOk) break;
      bool changed = false;
      for (size_t i = 0; i < patch.size(); ++i) {
        if (patch[i] && record[i] != *patch[i]) {
          record[i] = *patch[i];
          changed = true;
        }
      }
      if (changed) {
        result = commands.WriteSettings(record, static_cast<int>(lighting::kLightingRecordSize),
                                        lighting::RecordOffset(p));
      }
    }
    const auto& colours = config.key_colours[static_cast<size_t>(p)];
    if (!colours || result != kOk) continue;
    // The slot as the program sends it: the colours, then what the keyboard holds after them.
    std::array<uint8_t, kColourChunk * kColourWriteChunks> slot{};
    for (int i = 0; i < kColourWriteChunks && result == kOk; ++i) {
      uint8_t reply[link::kMaxPayload];
      result = commands.ReadKeyColours(reply, kColourChunk, i * kColourChunk / 3, p);
      if (result == kOk) std::memcpy(slot.data() + i * kColourChunk, reply, kColourChunk);
    }
    std::copy(colours->begin(), colours->end(), slot.begin());
    for (int i = 0; i < kColourWriteChunks && result == kOk; ++i) {
      result = commands.WriteKeyColours(slot.data() + i * kColourChunk, kColourChunk, i * kColourChunk / 3, p);
    }
  }
  const int end = commands.EndAccess();
  return result != kOk ? result : end;
}

int Ctl::Import(const std::string& file) {
  std::string text;
  if (!ReadText(file, text)) return Fail(kExitFileError, "cannot read " + file);
  auto refuse = [&](const std::vector<ConfigError>& errors) {
    for (const ConfigError& error : errors) m_env.err << "tessaronctl: " << file << ":" << FormatError(error) << "\n";
    return kExitBadFile;
  };
  // Judged before the keyboard is touched, then again against the effects the keyboard offers.
  {
    Configuration probe;
    if (const auto errors = ParseConfiguration(text, m_env.texts, probe); !errors.empty()) return refuse(errors);
  }
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  lighting::EffectList offered;
  std::memcpy(offered.ids.data(), keyboard->device_block + link::kDeviceBlockEffects, offered.ids.size());
  Configuration config;
  if (const auto errors = ParseConfiguration(text, m_env.texts, config, &offered); !errors.empty()) {
    return refuse(errors);
  }
  const macros::MacroSizes sizes = macros::ComputeSizes(config.data->macros());
  if (sizes.without_names > keyboard->capacity()) {
    return Fail(kExitKeyboardFailed, "the macros need more than the keyboard's " +
                                         std::to_string(keyboard->capacity()) + " bytes of macro space");
  }

  // Progress by reports exchanged, against what the import will send and read.
  const bool any_lighting = std::any_of(config.lighting.begin(), config.lighting.end(), [](const auto& patch) {
    return std::any_of(patch.begin(), patch.end(), [](const auto& b) { return b.has_value(); });
  });
  int expected = 4 + ChunkCount(sizes.with_names <= keyboard->capacity() ? sizes.with_names : sizes.without_names) +
                 keys::kDownloadedLayers * ChunkCount(keys::kKeyMapWireSize);
  if (any_lighting) expected += 2 * lighting::kLightingProfiles;
  for (const auto& colours : config.key_colours) {
    if (colours) expected += 2 * kColourWriteChunks;
  }
  int exchanged = 0;
  int shown = -1;
  auto show = [&](int percent) {
    if (!m_env.progress || percent == shown) return;
    shown = percent;
    m_env.err << "\rimporting " << file << ": " << percent << "%" << (percent == 100 ? "\n" : "") << std::flush;
  };
  if (m_env.progress) {
    keyboard->commands.SetReportObserver([&] { show(std::min(99, 100 * ++exchanged / expected)); });
  }
  show(0);

  profiles::ProfileData working;
  profiles::ProfileData download;
  const profiles::RestoreResult result =
      profiles::RestoreProfile(keyboard->Context(m_env.texts), working, download, *config.data, m_env.documents);
  if (result != profiles::RestoreResult::kDone) {
    if (m_env.progress) m_env.err << "\n";
    if (m_link.DeviceCount() <= 0) {
      return Fail(kExitKeyboardFailed, "the keyboard was disconnected before it took the whole configuration");
    }
    return Fail(kExitKeyboardFailed, "the keyboard did not take the configuration");
  }
  if (WriteLighting(*keyboard, config) != kOk) {
    if (m_env.progress) m_env.err << "\n";
    return Fail(kExitKeyboardFailed, "the keyboard took the keys and macros but not the lighting");
  }
  keyboard->commands.SetReportObserver(nullptr);
  show(100);
  const auto& messages = keyboard->prompter.messages;
  if (std::find(messages.begin(), messages.end(), profiles::kNamesDroppedMessage) != messages.end()) {
    m_env.err << "tessaronctl: warning: not enough macro space for the names; macros stored without names\n";
  }
  m_env.out << "imported " << file << "\n";
  return kExitOk;
}

}  // namespace tessaron::cli
