#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "base/text_source.h"
#include "cli/config_json.h"
#include "focus/focus_rules.h"
#include "link/link.h"
#include "link/transport.h"
#include "profiles/profile_data.h"

// The commands of tessaronctl over any transport: the program links it with the HidServ
// library, the tests with the virtual keyboard's device model.
namespace tessaron::cli {

enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,
  kExitNoKeyboard = 2,
  kExitBadFile = 3,
  kExitKeyboardFailed = 4,
  kExitFileError = 5,
};

// The documents folder, by the same rules as the window's.
std::filesystem::path DocumentsFolder();

// A readable rendering of a configuration: per layer the entries that are not default, with key
// names, and the macros with their actions. The JSON form is ExportJson (cli/config_json.h).
std::string ExportText(const profiles::ProfileData& data, const TextSource& texts);

class Ctl {
 public:
  struct Environment {
    std::filesystem::path documents;
    const TextSource& texts;
    std::ostream& out;
    std::ostream& err;      // one line per failure, "tessaronctl: ..."
    bool progress = false;  // long writes show how far they are on `err`
    // The rules of profiles that follow the application in front; they need no keyboard.
    std::filesystem::path rules_file = focus::FocusRulesPath();
    // After a command that wrote to the keyboard: the running window is told to read it again.
    std::function<void()> keyboard_changed = nullptr;
  };

  // Becomes the transport's sink; a real transport registers its channels after this.
  Ctl(link::Transport& transport, Clock& clock, Environment environment);
  ~Ctl();

  // Arguments without the program name. Returns an ExitCode.
  int Run(const std::vector<std::string>& args);

 private:
  struct Keyboard;
  link::Link m_link;
  Environment m_env;
  bool m_builtin_key_map = false;  // stand in for a default key map that cannot be read
  bool m_attached = false;         // a command reached the keyboard

  struct LightingRequest {
    int profile = -1;  // 1..3; -1 the active one
    int effect = -1;   // -1: unchanged, as every other field left at its initial value
    int brightness = -1;
    int speed = -1;
    std::string direction;
    std::string colour;
  };

  int Info(bool json);
  int Backup(const std::string& file);
  int Restore(const std::string& file);
  int Profile(int n, bool json);
  int Export(const std::string& file, bool json);
  int Import(const std::string& file);
  int Key(int profile, const std::string& key, const std::vector<std::string>& action, bool json);
  int Macro(const std::string& verb, const std::string& name, const std::vector<std::string>& steps,
            int cycles, bool json);
  int LightingCommand(const LightingRequest& request, bool json);
  int Colours(int profile, const std::string& file, bool json);
  int Rules(const std::string& verb, const std::string& app, const std::string& profile, bool json);
  // The keyboard's configuration as export --json writes it; an exit code.
  int ReadAsText(Keyboard& keyboard, bool with_lighting, std::string& out);
  // Checks an edited configuration text as import does and writes it: the key maps and macros
  // when keys_and_macros, and the lighting it names. An exit code, with the first error's line.
  int WriteEdited(Keyboard& keyboard, const std::string& edited, bool keys_and_macros);
  int Fail(int code, const std::string& line);
  // Why the keyboard did not take a whole configuration, as a failure line; an exit code.
  int NotTaken(Keyboard& keyboard, const Status& why);
  // The lighting records and per-key colours of the three profiles; kOk or the first failure.
  Status ReadLighting(Keyboard& keyboard, KeyboardLighting& out);
  // Writes what the configuration sets of them, keeping the rest as the keyboard has it.
  Status WriteLighting(Keyboard& keyboard, const Configuration& config);
  // The keyboard as the program reads it on arrival; nullptr with the failure reported.
  std::unique_ptr<Keyboard> Attach(int* code);
};

}  // namespace tessaron::cli
