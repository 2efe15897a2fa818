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

// One profile's item (1..3) of a section of the keyboard's export ("lighting", "key_colours").
Json ExportedItem(const KeyboardLighting& lighting, const TextSource& texts, const char* section,
                  int profile) {
  const profiles::ProfileData none;
  return Json::parse(ExportJson(none, texts, &lighting))[section][static_cast<size_t>(profile - 1)];
}

// What the core would show in message boxes goes unseen: the commands report by the results.
class QuietPrompter final : public Prompter {
 public:
  void Message(std::string_view, std::string_view) override {}
  bool AskYesNo(std::string_view, bool) override { return false; }
  std::optional<std::string> OpenFile(const FileDialog&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const FileDialog&) override { return std::nullopt; }
  std::optional<uint32_t> ChooseColour(uint32_t) override { return std::nullopt; }
};

// Words offered after a command: its options and its own subcommands.
std::string WordsOf(const CLI::App& command) {
  std::string words;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames())
      words += (words.empty() ? "--" : " --") + name;
  }
  for (const CLI::App* sub : command.get_subcommands({}))
    words += (words.empty() ? "" : " ") + sub->get_name();
  return words;
}

std::string Completion(const CLI::App& app, bool zsh) {
  std::ostringstream out;
  if (zsh) {
    out << "#compdef tessaronctl\n# Made by tessaronctl --completion zsh from its command "
           "definitions.\n"
        << "if (( CURRENT == 2 )); then compadd -- " << WordsOf(app) << "; return; fi\n"
        << "case $words[2] in\n";
    for (const CLI::App* command : app.get_subcommands({})) {
      out << "  " << command->get_name() << ")";
      const auto subs = command->get_subcommands({});
      if (!subs.empty()) {
        out << "\n    if (( CURRENT == 3 )); then compadd -- " << WordsOf(*command)
            << "; return; fi\n    case $words[3] in\n";
        for (const CLI::App* sub : subs)
          out << "      " << sub->get_name() << ") compadd -- " << WordsOf(*sub) << " ;;\n";
        out << "    esac ;;\n";
      } else {
        out << " compadd -- " << WordsOf(*command) << "; _files ;;\n";
      }
    }
    out << "esac\n";
    return out.str();
  }
  out << "# Made by tessaronctl --completion bash from its command definitions.\n"
      << "_tessaronctl() {\n  local cur=${COMP_WORDS[COMP_CWORD]} words\n"
      << "  if (( COMP_CWORD == 1 )); then\n    words=\"" << WordsOf(app) << "\"\n  else\n"
      << "    case ${COMP_WORDS[1]} in\n";
  for (const CLI::App* command : app.get_subcommands({})) {
    const auto subs = command->get_subcommands({});
    out << "      " << command->get_name() << ")";
    if (subs.empty()) {
      out << " words=\"" << WordsOf(*command) << "\" ;;\n";
      continue;
    }
    out << "\n        if (( COMP_CWORD == 2 )); then words=\"" << WordsOf(*command) << "\"; else\n"
        << "          case ${COMP_WORDS[2]} in\n";
    for (const CLI::App* sub : subs)
      out << "            " << sub->get_name() << ") words=\"" << WordsOf(*sub) << "\" ;;\n";
    out << "          esac\n        fi ;;\n";
  }
  out << "    esac\n  fi\n  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n}\n"
      << "complete -o default -F _tessaronctl tessaronctl\n";
  return out.str();
}

// A macro and its actions as lines; the export's listing and `macro show` differ only in the
// separator before the cycles.
std::string MacroLines(const Json& macro, const char* before_cycles = ", cycles ") {
  std::ostringstream out;
  out << "macro " << macro["id"].get<int>() << " "
      << macro["name"].dump(-1, ' ', false, Json::error_handler_t::replace) << before_cycles
      << macro["cycles"].get<int>() << ", " << macro["actions"].size() << " actions\n";
  for (const Json& action : macro["actions"]) {
    out << "  " << action["state"].get<std::string>() << " " << action["key"].get<std::string>()
        << ", then " << action["delay_ms"].get<uint32_t>() << " ms\n";
  }
  return out.str();
}

}  // namespace

std::filesystem::path DocumentsFolder() { return app::DocumentsDir(); }

std::string ExportText(const profiles::ProfileData& data, const TextSource& texts) {
  const Json root = Json::parse(ExportJson(data, texts));
  std::ostringstream out;
  for (const Json& layer : root["layers"]) {
    out << "layer " << layer["layer"].get<int>() << " (profile "
        << layer["profile"].get<std::string>() << ")\n";
    for (const Json& entry : layer["entries"]) {
      out << "  " << entry["key"].get<std::string>() << ": " << entry["type"].get<std::string>();
      for (const char* detail :
           {"target", "program", "text", "macro_id", "loop_count", "media", "function"}) {
        if (entry.contains(detail))
          out << " " << detail << "="
              << entry[detail].dump(-1, ' ', false, Json::error_handler_t::replace);
      }
      out << "\n";
    }
  }
  for (const Json& macro : root["macros"]) out << MacroLines(macro, " cycles ");
  return out.str();
}

struct Ctl::Keyboard {
  explicit Keyboard(link::Link& link) : conversation(link), commands(link) {}
  // The whole command is one conversation: no other program's transactions come between its
  // reads and its writes.
  link::Conversation conversation;
  link::CommandSet commands;
  keys::KeyMap default_map = keys::BuiltInDefaultKeyMap();
  uint8_t device_block[link::kDeviceBlockSize] = {};
  QuietPrompter prompter;

  size_t capacity() const {
    return device_block[link::kDeviceBlockMacroCapacity] * link::kMacroCapacityUnit;
  }
  profiles::KeyboardContext Context(const TextSource& texts) {
    return {commands, default_map, capacity(), prompter, texts};
  }
};

Ctl::Ctl(link::Transport& transport, Clock& clock, Environment environment)
    : m_link(transport, clock), m_env(environment) {
  m_link.SetWaitingNotice([this](bool waiting) {
    if (waiting)
      m_env.err << "tessaronctl: another program is using the keyboard; waiting for it\n";
  });
}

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
  if (!keyboard->conversation.held()) {
    *code = Fail(kExitKeyboardFailed, "another program kept the keyboard busy; nothing was done");
    return nullptr;
  }
  m_attached = true;
  uint8_t map[keys::kKeyMapWireSize];
  if (keyboard->commands.ReadDefaultKeyBlock(map).ok()) {
    std::copy(std::begin(map), std::end(map), keyboard->default_map.begin());
  } else if (m_builtin_key_map) {
    m_env.err << "tessaronctl: the keyboard's default key map cannot be read; the built-in one "
                 "stands in for it\n";
  } else {
    // Keys would be judged against a map the keyboard may not hold: exports and backups would
    // not be what it holds.
    *code = Fail(kExitKeyboardFailed,
                 "the keyboard's default key map cannot be read (--builtin-key-map uses the "
                 "built-in one in its place)");
    return nullptr;
  }
  if (!keyboard->commands.ReadDeviceBlock(keyboard->device_block).ok()) {
    *code = Fail(kExitKeyboardFailed, "the keyboard does not answer");
    return nullptr;
  }
  return keyboard;
}

int Ctl::Run(const std::vector<std::string>& args) {
  std::string device;
  std::string trace_file;
  CLI::App app{"tessaronctl: configure the keyboard from the command line", "tessaronctl"};
  app.set_version_flag("--version", "tessaronctl " TESSARON_VERSION);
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
  app.add_flag("--builtin-key-map", m_builtin_key_map,
               "When the keyboard's default key map cannot be read, use the built-in one instead "
               "of failing");
  std::string file;
  int profile = -1;
  bool json = false;

  app.footer(
      "Exit codes: 0 done; 1 the command line or a value in it is wrong (nothing was written); 2 "
      "no "
      "keyboard; 3 a file was refused (nothing was written); 4 the keyboard failed or has too "
      "little "
      "macro space; 5 a file could not be read or written.");
  auto* info =
      app.add_subcommand("info", "Show the keyboard: active profile, macro space, effects");
  info->add_flag("--json", json, "as JSON");
  auto* backup = app.add_subcommand("backup", "Write the keyboard's configuration to a .fwc file");
  backup->add_option("FILE", file, "the file to write")->required();
  auto* restore =
      app.add_subcommand("restore", "Write a .fwc file's configuration to the keyboard");
  restore->add_option("FILE", file, "the file to read")->required();
  auto* select = app.add_subcommand("profile", "Show the active profile, or make profile N active");
  select->add_option("N", profile, "0, 1, 2 for profiles 1 to 3; 3 for the default profile")
      ->check(CLI::Range(0, 3));
  select->add_flag("--json", json, "as JSON");
  auto* exporter = app.add_subcommand(
      "export",
      "Show a .fwc file's configuration, or without FILE the keyboard's (with its lighting)");
  exporter->add_option("FILE", file, "the file to read");
  exporter->add_flag("--json", json, "as JSON, the form import reads");
  auto* importer = app.add_subcommand(
      "import", "Write a configuration in JSON (as export --json writes it) to the keyboard");
  importer->add_option("FILE", file, "the file to read")->required();

  int key_profile = 0;
  std::string key_name;
  std::vector<std::string> action;
  auto* key = app.add_subcommand("key", "Show the assignment of a key in a profile, or set it");
  key->add_option("PROFILE", key_profile, "1, 2 or 3")->required()->check(CLI::Range(1, 3));
  key->add_option("KEY", key_name,
                  "the key, named as export names it (A, F5, Esc, Shift, Right Shift...)")
      ->required();
  key->add_option("ACTION", action,
                  "default | disabled | key TARGET | macro NAME-or-ID | stop-macro | media NAME | "
                  "function NAME");
  key->add_flag("--json", json, "as JSON");

  std::string macro_name;
  std::vector<std::string> steps;
  int cycles = 1;
  auto* macro = app.add_subcommand("macro", "List, show, add or remove the keyboard's macros");
  macro->require_subcommand(1);
  auto* macro_list = macro->add_subcommand("list", "List the macros");
  macro_list->add_flag("--json", json, "as JSON");
  auto* macro_show = macro->add_subcommand("show", "Show a macro's actions");
  macro_show->add_option("MACRO", macro_name, "its name or id")->required();
  macro_show->add_flag("--json", json, "as JSON");
  auto* macro_add = macro->add_subcommand("add", "Add a macro");
  macro_add->add_option("NAME", macro_name, "its name")->required();
  macro_add
      ->add_option("STEP", steps,
                   "KEY (pressed and released), press:KEY, release:KEY, or Nms (the pause after "
                   "the action before it)")
      ->required();
  macro_add->add_option("--cycles", cycles, "how often it plays (0 to 255)")
      ->check(CLI::Range(0, 255));
  auto* macro_remove = macro->add_subcommand("remove", "Remove a macro no key uses");
  macro_remove->add_option("MACRO", macro_name, "its name or id")->required();

  LightingRequest lighting_request;
  auto* lighting = app.add_subcommand("lighting", "Show a profile's lighting, or change it");
  lighting->add_option("EFFECT", lighting_request.effect, "the effect number (20: per-key colours)")
      ->check(CLI::Range(1, 255));
  lighting->add_option("--profile", lighting_request.profile, "1, 2 or 3 (default: the active one)")
      ->check(CLI::Range(1, 3));
  lighting->add_option("--colour", lighting_request.colour, "RRGGBB");
  lighting->add_option("--speed", lighting_request.speed, "0 to 24, as the keyboard stores it")
      ->check(CLI::Range(0, 24));
  lighting->add_option("--brightness", lighting_request.brightness, "0 to 24")
      ->check(CLI::Range(0, 24));
  lighting->add_option("--direction", lighting_request.direction, "first or second")
      ->check(CLI::IsMember({"first", "second"}));
  lighting->add_flag("--json", json, "as JSON");

  int colours_profile = 0;
  auto* colours = app.add_subcommand(
      "colours", "Show a profile's per-key colours, or set them from a JSON file");
  colours->add_option("PROFILE", colours_profile, "1, 2 or 3")->required()->check(CLI::Range(1, 3));
  colours->add_option("FILE", file, "{\"colours\": [126 colours \"RRGGBB\", by colour index]}");
  colours->add_flag("--json", json, "as JSON");

  std::string rule_app;
  std::string rule_profile;
  auto* rules = app.add_subcommand(
      "rules", "List or change the rules that switch the profile with the application in front");
  rules->require_subcommand(1);
  auto* rules_list = rules->add_subcommand("list", "List the rules");
  rules_list->add_flag("--json", json, "as JSON");
  auto* rules_add = rules->add_subcommand("add", "Switch to PROFILE while APPLICATION is in front");
  rules_add->add_option("APPLICATION", rule_app, "its X11 WM_CLASS or Wayland app_id")->required();
  rules_add->add_option("PROFILE", rule_profile, "1, 2, 3 or default")->required();
  auto* rules_remove = rules->add_subcommand("remove", "Remove an application's rule");
  rules_remove->add_option("APPLICATION", rule_app, "as the rule names it")->required();
  auto* rules_otherwise =
      rules->add_subcommand("otherwise", "The profile for every application without a rule");
  rules_otherwise
      ->add_option("PROFILE", rule_profile, "1, 2, 3, default, or none to leave it as it is")
      ->required();
  auto* rules_on = rules->add_subcommand("on", "Follow the application in front");
  auto* rules_off = rules->add_subcommand("off", "Stop following; the rules are kept");

  // The shell completions are made from these definitions at build time.
  if (args.size() == 2 && args[0] == "--completion" && (args[1] == "bash" || args[1] == "zsh")) {
    m_env.out << Completion(app, args[1] == "zsh");
    return kExitOk;
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0)
      return app.exit(error, m_env.out, m_env.err) == 0 ? kExitOk : kExitUsage;
    return Fail(kExitUsage, std::string(error.what()) + " (tessaronctl --help tells more)");
  }
  const auto run = [&] {
    if (info->parsed()) return Info(json);
    if (backup->parsed()) return Backup(file);
    if (restore->parsed()) return Restore(file);
    if (select->parsed()) return Profile(profile, json);
    if (key->parsed()) return Key(key_profile, key_name, action, json);
    if (macro_list->parsed()) return Macro("list", macro_name, steps, cycles, json);
    if (macro_show->parsed()) return Macro("show", macro_name, steps, cycles, json);
    if (macro_add->parsed()) return Macro("add", macro_name, steps, cycles, json);
    if (macro_remove->parsed()) return Macro("remove", macro_name, steps, cycles, json);
    if (lighting->parsed()) return LightingCommand(lighting_request, json);
    if (colours->parsed()) return Colours(colours_profile, file, json);
    for (CLI::App* verb :
         {rules_list, rules_add, rules_remove, rules_otherwise, rules_on, rules_off}) {
      if (verb->parsed()) return Rules(verb->get_name(), rule_app, rule_profile, json);
    }
    if (importer->parsed()) return Import(file);
    return Export(file, json);
  };
  const LightingRequest unchanged;
  const bool writes = restore->parsed() || importer->parsed() ||
                      (select->parsed() && profile >= 0) || (key->parsed() && !action.empty()) ||
                      macro_add->parsed() || macro_remove->parsed() ||
                      (lighting->parsed() &&
                       (lighting_request.effect != unchanged.effect ||
                        lighting_request.brightness != unchanged.brightness ||
                        lighting_request.speed != unchanged.speed ||
                        !lighting_request.direction.empty() || !lighting_request.colour.empty())) ||
                      (colours->parsed() && !file.empty());
  const int code = run();
  // Also after a failure: a write that stopped half-way changed the keyboard too. Told once the
  // conversation has ended, so that the window can read the keyboard at once.
  if (writes && m_attached && m_env.keyboard_changed) m_env.keyboard_changed();
  return code;
}

int Ctl::Rules(const std::string& verb, const std::string& app, const std::string& profile,
               bool json) {
  std::string error;
  std::optional<focus::FocusRules> rules = focus::LoadFocusRules(m_env.rules_file, &error);
  if (!rules) return Fail(kExitBadFile, error);
  if (verb == "list") {
    if (json) {
      Json out = {{"enabled", rules->enabled},
                  {"otherwise", focus::ProfileWord(rules->otherwise)},
                  {"rules", Json::array()}};
      for (const focus::FocusRule& rule : rules->rules)
        out["rules"].push_back(
            {{"application", rule.app}, {"profile", focus::ProfileWord(rule.profile)}});
      m_env.out << out.dump(2) << "\n";
      return kExitOk;
    }
    m_env.out << "following the application in front: " << (rules->enabled ? "on" : "off") << "\n";
    for (const focus::FocusRule& rule : rules->rules)
      m_env.out << rule.app << ": " << focus::ProfileWord(rule.profile) << "\n";
    m_env.out << "otherwise: " << focus::ProfileWord(rules->otherwise) << "\n";
    return kExitOk;
  }
  if (verb == "add" || verb == "otherwise") {
    if (verb == "add" && !focus::ValidAppName(app))
      return Fail(kExitUsage, "not an application name: \"" + app + "\"");
    const auto target = focus::ParseProfileWord(profile, verb == "otherwise");
    if (!target) {
      return Fail(kExitUsage, "the profile is 1, 2, 3 or default" +
                                  std::string(verb == "otherwise" ? " or none" : "") + ", not \"" +
                                  profile + "\"");
    }
    if (verb == "add") {
      rules->Set(app, *target);
    } else {
      rules->otherwise = *target;
    }
  } else if (verb == "remove") {
    if (!rules->Remove(app)) return Fail(kExitUsage, "no rule for \"" + app + "\"");
  } else {
    rules->enabled = verb == "on";
  }
  if (!focus::SaveFocusRules(m_env.rules_file, *rules))
    return Fail(kExitFileError, "cannot write " + m_env.rules_file.string());
  return kExitOk;
}

int Ctl::Info(bool json) {
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  const int active = keyboard->device_block[link::kDeviceBlockActiveProfile];
  if (json) {
    Json info = {{"keyboard", "present"}};
    if (const std::string name = m_link.transport().DeviceName(); !name.empty())
      info["device"] = name;
    info["active_profile"] = active;
    info["macro_capacity"] = keyboard->capacity();
    info["effects"] = Json::array();
    for (size_t i = link::kDeviceBlockEffects; i < link::kDeviceBlockSize; ++i) {
      if (keyboard->device_block[i] != 0) info["effects"].push_back(keyboard->device_block[i]);
    }
    m_env.out << info.dump(2) << "\n";
    return kExitOk;
  }
  m_env.out << "keyboard: present\n";
  if (const std::string name = m_link.transport().DeviceName(); !name.empty()) {
    m_env.out << "device: " << name << "\n";
  }
  m_env.out << "active profile: " << active
            << (active <= 2 ? " (profile " + std::to_string(active + 1) + ")"
                            : " (default profile)")
            << "\n";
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
  if (!profiles::ReadKeyboardConfiguration(keyboard->Context(m_env.texts), data).ok()) {
    return Fail(kExitKeyboardFailed, "reading the keyboard's configuration failed");
  }
  if (const Status written = profiles::WriteProfileFile(data, file); !written.ok()) {
    return Fail(kExitFileError,
                "cannot write " + (written.details().empty() ? file : written.details()));
  }
  m_env.out << "written " << file << " (" << data.macros().size() << " macros)\n";
  return kExitOk;
}

int Ctl::Restore(const std::string& file) {
  // The file is judged before the keyboard is touched.
  {
    std::vector<uint8_t> bytes;
    if (!profiles::ReadProfileBytes(file, bytes).ok())
      return Fail(kExitFileError, "cannot read " + file);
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
  switch (outcome.result) {
    case profiles::RestoreResult::kRefused:
      return Fail(kExitBadFile, "wrong file format: " + file + ": " + outcome.status.details());
    case profiles::RestoreResult::kNotDownloaded:
      return NotTaken(*keyboard, outcome.status);
    case profiles::RestoreResult::kDone:
      break;
  }
  if (outcome.names_dropped)
    m_env.err << "tessaronctl: warning: not enough macro space for the names; macros stored "
                 "without names\n";
  m_env.out << "restored " << file << "\n";
  return kExitOk;
}

int Ctl::Profile(int n, bool json) {
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  if (n < 0) {
    const int active = keyboard->device_block[link::kDeviceBlockActiveProfile];
    m_env.out << (json ? Json{{"active_profile", active}}.dump() : std::to_string(active)) << "\n";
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
    if (!profiles::ReadKeyboardConfiguration(keyboard->Context(m_env.texts), data).ok() ||
        !ReadLighting(*keyboard, lighting).ok()) {
      return Fail(kExitKeyboardFailed, "reading the keyboard's configuration failed");
    }
    m_env.out << (json ? ExportJson(data, m_env.texts, &lighting) : ExportText(data, m_env.texts));
    return kExitOk;
  }
  std::vector<uint8_t> bytes;
  if (!profiles::ReadProfileBytes(file, bytes).ok())
    return Fail(kExitFileError, "cannot read " + file);
  std::string reason;
  if (!profiles::ParseProfile(bytes, data, &reason)) {
    return Fail(kExitBadFile, "wrong file format: " + file + ": " + reason);
  }
  m_env.out << (json ? ExportJson(data, m_env.texts) : ExportText(data, m_env.texts));
  return kExitOk;
}

namespace {

constexpr size_t kMaxConfigText = 64u << 20;
constexpr int kColourChunk = 54;       // bytes per per-key colour request: 18 keys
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

Status Ctl::ReadLighting(Keyboard& keyboard, KeyboardLighting& out) {
  link::CommandSet& commands = keyboard.commands;
  Status result = commands.BeginAccess();
  for (int p = 0; p < lighting::kLightingProfiles && result.ok(); ++p) {
    uint8_t reply[link::kMaxPayload];
    result = commands.ReadSettings(reply, static_cast<int>(link::kMaxPayload),
                                   lighting::RecordOffset(p));
    if (result.ok())
      std::memcpy(&out.records[static_cast<size_t>(p)], reply, sizeof(lighting::LightingRecord));
    auto& slot = out.key_colours[static_cast<size_t>(p)];
    for (int i = 0; i * kColourChunk < static_cast<int>(kKeyColourBytes) && result.ok(); ++i) {
      result = commands.ReadKeyColours(reply, kColourChunk, i * kColourChunk / 3, p);
      const size_t at = static_cast<size_t>(i * kColourChunk);
      if (result.ok())
        std::memcpy(slot.data() + at, reply, std::min<size_t>(kColourChunk, slot.size() - at));
    }
  }
  Status end = commands.EndAccess();
  return !result.ok() ? result : end;
}

Status Ctl::WriteLighting(Keyboard& keyboard, const Configuration& config) {
  link::CommandSet& commands = keyboard.commands;
  Status result = commands.BeginAccess();
  for (int p = 0; p < lighting::kLightingProfiles && result.ok(); ++p) {
    const auto& patch = config.lighting[static_cast<size_t>(p)];
    if (std::any_of(patch.begin(), patch.end(), [](const auto& b) { return b.has_value(); })) {
      uint8_t record[link::kMaxPayload];
      result = commands.ReadSettings(record, static_cast<int>(link::kMaxPayload),
                                     lighting::RecordOffset(p));
      if (!result.ok()) break;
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
    if (!colours || !result.ok()) continue;
    // The slot as the program sends it: the colours, then what the keyboard holds after them.
    std::array<uint8_t, kColourChunk * kColourWriteChunks> slot{};
    for (int i = 0; i < kColourWriteChunks && result.ok(); ++i) {
      uint8_t reply[link::kMaxPayload];
      result = commands.ReadKeyColours(reply, kColourChunk, i * kColourChunk / 3, p);
      if (result.ok()) std::memcpy(slot.data() + i * kColourChunk, reply, kColourChunk);
    }
    std::copy(colours->begin(), colours->end(), slot.begin());
    for (int i = 0; i < kColourWriteChunks && result.ok(); ++i) {
      result = commands.WriteKeyColours(slot.data() + i * kColourChunk, kColourChunk,
                                        i * kColourChunk / 3, p);
    }
  }
  Status end = commands.EndAccess();
  return !result.ok() ? result : end;
}

int Ctl::NotTaken(Keyboard& keyboard, const Status& why) {
  if (why == Reason::kMacroSpace) {
    return Fail(kExitKeyboardFailed, "the macros need more than the keyboard's " +
                                         std::to_string(keyboard.capacity()) +
                                         " bytes of macro space");
  }
  if (m_link.DeviceCount() <= 0) {
    return Fail(kExitKeyboardFailed,
                "the keyboard was disconnected before it took the whole configuration");
  }
  return Fail(kExitKeyboardFailed, "the keyboard did not take the configuration");
}

int Ctl::Import(const std::string& file) {
  std::string text;
  if (!ReadText(file, text)) return Fail(kExitFileError, "cannot read " + file);
  auto refuse = [&](const std::vector<ConfigError>& errors) {
    for (const ConfigError& error : errors)
      m_env.err << "tessaronctl: " << file << ":" << FormatError(error) << "\n";
    return kExitBadFile;
  };
  // Judged before the keyboard is touched, then again against the effects the keyboard offers.
  {
    Configuration probe;
    if (const auto errors = ParseConfiguration(text, m_env.texts, probe); !errors.empty())
      return refuse(errors);
  }
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  lighting::EffectList offered;
  std::memcpy(offered.ids.data(), keyboard->device_block + link::kDeviceBlockEffects,
              offered.ids.size());
  Configuration config;
  if (const auto errors = ParseConfiguration(text, m_env.texts, config, &offered);
      !errors.empty()) {
    return refuse(errors);
  }
  const macros::MacroSizes sizes = macros::ComputeSizes(config.data->macros());
  if (sizes.without_names > keyboard->capacity()) {
    return Fail(kExitKeyboardFailed, "the macros need more than the keyboard's " +
                                         std::to_string(keyboard->capacity()) +
                                         " bytes of macro space");
  }

  // Progress by reports exchanged, against what the import will send and read.
  const bool any_lighting =
      std::any_of(config.lighting.begin(), config.lighting.end(), [](const auto& patch) {
        return std::any_of(patch.begin(), patch.end(), [](const auto& b) { return b.has_value(); });
      });
  int expected = 4 +
                 ChunkCount(sizes.with_names <= keyboard->capacity() ? sizes.with_names
                                                                     : sizes.without_names) +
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
    m_env.err << "\rimporting " << file << ": " << percent << "%" << (percent == 100 ? "\n" : "")
              << std::flush;
  };
  if (m_env.progress) {
    keyboard->commands.SetReportObserver([&] { show(std::min(99, 100 * ++exchanged / expected)); });
  }
  show(0);

  profiles::ProfileData working;
  profiles::ProfileData download;
  const profiles::RestoreOutcome outcome = profiles::RestoreProfile(
      keyboard->Context(m_env.texts), working, download, *config.data, m_env.documents);
  if (outcome.result != profiles::RestoreResult::kDone) {
    if (m_env.progress) m_env.err << "\n";
    return NotTaken(*keyboard, outcome.status);
  }
  if (!WriteLighting(*keyboard, config).ok()) {
    if (m_env.progress) m_env.err << "\n";
    return Fail(kExitKeyboardFailed, "the keyboard took the keys and macros but not the lighting");
  }
  keyboard->commands.SetReportObserver(nullptr);
  show(100);
  if (outcome.names_dropped) {
    m_env.err << "tessaronctl: warning: not enough macro space for the names; macros stored "
                 "without names\n";
  }
  m_env.out << "imported " << file << "\n";
  return kExitOk;
}

// ---- Settings one at a time. Each reads the keyboard's configuration as text, changes it the
// way a person would edit the file, and lets the import's checks decide: one code path for what
// is valid, whichever way a change comes in.

namespace {

bool AllDigits(const std::string& text) {
  return !text.empty() && text.size() < 4 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A macro given on the command line: its id when the text is a number, else its name.
Json MacroReference(const std::string& text) {
  if (AllDigits(text)) return {{"macro_id", std::stoi(text)}};
  return {{"macro", text}};
}

const Json* FindMacro(const Json& macros, const std::string& text) {
  for (const Json& macro : macros) {
    if (macro["name"] == text) return &macro;
  }
  if (AllDigits(text)) {
    for (const Json& macro : macros) {
      if (macro["id"] == std::stoi(text)) return &macro;
    }
  }
  return nullptr;
}

std::string EntryLine(const Json& entry) {
  std::string line = entry["key"].get<std::string>() + ": " + entry["type"].get<std::string>();
  for (const char* detail :
       {"target", "macro", "macro_id", "loop_count", "media", "function", "program", "text"}) {
    if (entry.contains(detail))
      line += std::string(" ") + detail + "=" +
              entry[detail].dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return line;
}

}  // namespace

int Ctl::ReadAsText(Keyboard& keyboard, bool with_lighting, std::string& out) {
  profiles::ProfileData data;
  KeyboardLighting lighting;
  if (!profiles::ReadKeyboardConfiguration(keyboard.Context(m_env.texts), data).ok() ||
      (with_lighting && !ReadLighting(keyboard, lighting).ok())) {
    return Fail(kExitKeyboardFailed, "reading the keyboard's configuration failed");
  }
  out = ExportJson(data, m_env.texts, with_lighting ? &lighting : nullptr);
  return kExitOk;
}

int Ctl::WriteEdited(Keyboard& keyboard, const std::string& edited, bool keys_and_macros) {
  lighting::EffectList offered;
  std::memcpy(offered.ids.data(), keyboard.device_block + link::kDeviceBlockEffects,
              offered.ids.size());
  Configuration config;
  const auto errors = ParseConfiguration(edited, m_env.texts, config, &offered);
  if (!errors.empty()) return Fail(kExitUsage, errors.front().message);
  if (keys_and_macros) {
    if (macros::ComputeSizes(config.data->macros()).without_names > keyboard.capacity()) {
      return Fail(kExitKeyboardFailed, "the macros need more than the keyboard's " +
                                           std::to_string(keyboard.capacity()) +
                                           " bytes of macro space");
    }
    profiles::ProfileData download;
    if (!profiles::PrepareAndDownload(keyboard.Context(m_env.texts), *config.data, download, true)
             .ok()) {
      return Fail(kExitKeyboardFailed, "the keyboard did not take the change");
    }
  }
  if (!WriteLighting(keyboard, config).ok())
    return Fail(kExitKeyboardFailed, "the keyboard did not take the lighting");
  return kExitOk;
}

int Ctl::Key(int profile, const std::string& key, const std::vector<std::string>& action,
             bool json) {
  Json entry = {{"key", key}};
  if (!action.empty()) {
    const std::string& verb = action[0];
    const size_t wanted =
        verb == "key" || verb == "macro" || verb == "media" || verb == "function" ? 2 : 1;
    if (verb == "program" || verb == "text") {
      return Fail(kExitUsage,
                  "the keyboard holds no launch-program or text assignments; the window keeps them "
                  "in its files");
    }
    if (verb != "default" && verb != "disabled" && verb != "stop-macro" && wanted == 1) {
      return Fail(kExitUsage, "no action '" + verb +
                                  "' (default, disabled, key TARGET, macro NAME|ID, stop-macro, "
                                  "media NAME, function NAME)");
    }
    if (action.size() != wanted) {
      return Fail(kExitUsage,
                  wanted == 2 ? "'" + verb + "' takes one value" : "'" + verb + "' takes no value");
    }
    if (verb == "key") entry.update({{"type", "single key"}, {"target", action[1]}});
    if (verb == "default" || verb == "disabled") entry["type"] = verb;
    if (verb == "stop-macro") entry["type"] = "stop macro";
    if (verb == "macro") {
      entry["type"] = "macro";
      entry.update(MacroReference(action[1]));
    }
    if (verb == "media") entry.update({{"type", "media"}, {"media", action[1]}});
    if (verb == "function") entry.update({{"type", "editing function"}, {"function", action[1]}});
  } else {
    entry["type"] = "default";
  }
  // The key's name is checked before the keyboard is touched.
  {
    Configuration probe;
    const Json check = {{"format", kConfigFormat},
                        {"version", kConfigVersion},
                        {"layers", {{{"entries", {{{"key", key}, {"type", "default"}}}}}}}};
    const auto errors = ParseConfiguration(check.dump(), m_env.texts, probe);
    if (!errors.empty()) return Fail(kExitUsage, errors.front().message);
  }
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  std::string text;
  if (const int read = ReadAsText(*keyboard, false, text); read != kExitOk) return read;
  Json config = Json::parse(text);
  Json& entries = config["layers"][static_cast<size_t>(profile - 1)]["entries"];
  auto current =
      std::find_if(entries.begin(), entries.end(), [&](const Json& e) { return e["key"] == key; });
  if (action.empty()) {
    const Json shown = current != entries.end() ? *current : entry;
    m_env.out << (json ? shown.dump(2, ' ', false, Json::error_handler_t::replace)
                       : EntryLine(shown))
              << "\n";
    return kExitOk;
  }
  if (current != entries.end()) entries.erase(current);
  if (entry["type"] != "default") entries.push_back(entry);
  return WriteEdited(*keyboard, config.dump(), true);
}

int Ctl::Macro(const std::string& verb, const std::string& name,
               const std::vector<std::string>& steps, int cycles, bool json) {
  Json added;
  if (verb == "add") {
    Json actions = Json::array();
    for (const std::string& step : steps) {
      if (step.size() > 2 && step.compare(step.size() - 2, 2, "ms") == 0 &&
          std::all_of(step.begin(), step.end() - 2, [](char c) { return c >= '0' && c <= '9'; })) {
        if (actions.empty()) return Fail(kExitUsage, "a delay (" + step + ") follows an action");
        if (step.size() > 8) return Fail(kExitUsage, "a delay is 0 to 40000 ms");
        actions.back()["delay_ms"] = std::stoi(step.substr(0, step.size() - 2));
      } else if (step.rfind("press:", 0) == 0 || step.rfind("release:", 0) == 0) {
        const bool press = step[0] == 'p';
        actions.push_back(
            {{"key", step.substr(press ? 6 : 8)}, {"state", press ? "press" : "release"}});
      } else {
        actions.push_back({{"key", step}, {"state", "press"}});
        actions.push_back({{"key", step}, {"state", "release"}});
      }
    }
    added = {{"name", name}, {"cycles", cycles}, {"actions", std::move(actions)}};
  }
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  std::string text;
  if (const int read = ReadAsText(*keyboard, false, text); read != kExitOk) return read;
  Json config = Json::parse(text);
  Json& macros = config["macros"];
  if (verb == "list") {
    if (json) {
      m_env.out << macros.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
      for (const Json& macro : macros) {
        m_env.out << macro["id"].get<int>() << " "
                  << macro["name"].dump(-1, ' ', false, Json::error_handler_t::replace) << ": "
                  << macro["actions"].size() << " actions, cycles " << macro["cycles"].get<int>()
                  << "\n";
      }
    }
    return kExitOk;
  }
  if (verb == "add") {
    if (FindMacro(macros, name) != nullptr && !AllDigits(name)) {
      return Fail(kExitUsage, "a macro named '" + name + "' exists; remove it first");
    }
    for (Json& macro : macros) macro.erase("position");
    macros.push_back(added);
    return WriteEdited(*keyboard, config.dump(), true);
  }
  const Json* found = FindMacro(macros, name);
  if (found == nullptr) return Fail(kExitUsage, "no macro named '" + name + "'");
  if (verb == "show") {
    m_env.out << (json ? found->dump(2, ' ', false, Json::error_handler_t::replace) + "\n"
                       : MacroLines(*found));
    return kExitOk;
  }
  // remove: a macro still assigned to a key stays, rather than leave the key pointing elsewhere.
  const int id = (*found)["id"].get<int>();
  for (const Json& layer : config["layers"]) {
    for (const Json& entry : layer["entries"]) {
      if (entry.value("macro_id", 0) == id) {
        return Fail(kExitUsage, "macro '" + (*found)["name"].get<std::string>() +
                                    "' is assigned to " + entry["key"].get<std::string>() +
                                    " in profile " + layer["profile"].get<std::string>() +
                                    "; assign that key something else first");
      }
    }
  }
  macros.erase(macros.begin() + (found - &macros[0]));
  for (Json& macro : macros) macro.erase("position");
  return WriteEdited(*keyboard, config.dump(), true);
}

int Ctl::LightingCommand(const LightingRequest& request, bool json) {
  Json changes = Json::object();
  if (request.effect >= 0) changes["effect"] = request.effect;
  if (request.brightness >= 0) changes["brightness"] = request.brightness;
  if (request.speed >= 0) changes["speed"] = request.speed;
  if (!request.direction.empty()) changes["direction"] = request.direction;
  if (!request.colour.empty()) {
    changes["colour"] = request.colour;
    changes["multicolour"] = false;  // a colour chosen is the colour shown, as in the window
  }
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  int profile = request.profile;
  if (profile < 0) {
    const int active = keyboard->device_block[link::kDeviceBlockActiveProfile];
    if (active >= lighting::kLightingProfiles) {
      return Fail(kExitUsage,
                  "the keyboard is in its default profile, which has no lighting settings; give "
                  "--profile 1, 2 or 3");
    }
    profile = active + 1;
  }
  if (changes.empty()) {
    KeyboardLighting lighting;
    if (!ReadLighting(*keyboard, lighting).ok())
      return Fail(kExitKeyboardFailed, "reading the keyboard's lighting failed");
    const Json record = ExportedItem(lighting, m_env.texts, "lighting", profile);
    if (json) {
      m_env.out << record.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
      for (const auto& [name, value] : record.items()) {
        m_env.out << name << ": " << (value.is_string() ? value.get<std::string>() : value.dump())
                  << "\n";
      }
    }
    return kExitOk;
  }
  Json records = Json::array();
  for (int p = 1; p <= profile; ++p) records.push_back(p == profile ? changes : Json::object());
  const Json edited = {
      {"format", kConfigFormat}, {"version", kConfigVersion}, {"lighting", records}};
  return WriteEdited(*keyboard, edited.dump(), false);
}

int Ctl::Colours(int profile, const std::string& file, bool json) {
  Json item;
  if (!file.empty()) {
    std::string text;
    if (!ReadText(file, text)) return Fail(kExitFileError, "cannot read " + file);
    // The file holds one set: {"colours": [126 x "RRGGBB"]}, as an item of "key_colours".
    Json set;
    try {
      set = Json::parse(text);
    } catch (const Json::parse_error&) {
      Configuration probe;  // the configuration parser says where the text goes wrong
      return Fail(kExitBadFile,
                  file + ":" + FormatError(ParseConfiguration(text, m_env.texts, probe).front()));
    }
    if (!set.is_object() || !set.contains("colours")) {
      return Fail(kExitBadFile, file + ": expected an object with \"colours\": 126 colours RRGGBB");
    }
    set.erase("profile");
    item = set;
  }
  int code = kExitOk;
  auto keyboard = Attach(&code);
  if (!keyboard) return code;
  if (file.empty()) {
    KeyboardLighting lighting;
    if (!ReadLighting(*keyboard, lighting).ok())
      return Fail(kExitKeyboardFailed, "reading the keyboard's colours failed");
    const Json set = ExportedItem(lighting, m_env.texts, "key_colours", profile);
    if (json) {
      m_env.out << set.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
      const Json& colours = set["colours"];
      for (size_t k = 0; k < colours.size(); ++k) {
        m_env.out << colours[k].get<std::string>()
                  << ((k + 1) % 18 == 0 || k + 1 == colours.size() ? "\n" : " ");
      }
    }
    return kExitOk;
  }
  Json sets = Json::array();
  for (int p = 1; p <= profile; ++p) sets.push_back(p == profile ? item : Json::object());
  const Json edited = {
      {"format", kConfigFormat}, {"version", kConfigVersion}, {"key_colours", sets}};
  return WriteEdited(*keyboard, edited.dump(), false);
}

}  // namespace tessaron::cli
