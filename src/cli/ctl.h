#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text_source.h"
#include "cli/config_json.h"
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
    std::ostream& err;  // one line per failure, "tessaronctl: ..."
    bool progress = false;  // long writes show how far they are on `err`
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

  int Info();
  int Backup(const std::string& file);
  int Restore(const std::string& file);
  int Profile(int n);
  int Export(const std::string& file, bool json);
  int Import(const std::string& file);
  int Fail(int code, const std::string& line);
  // The lighting records and per-key colours of the three profiles; kOk or the first failure.
  int ReadLighting(Keyboard& keyboard, KeyboardLighting& out);
  // Writes what the configuration sets of them, keeping the rest as the keyboard has it.
  int WriteLighting(Keyboard& keyboard, const Configuration& config);
  // The keyboard as the program reads it on arrival; nullptr with the failure reported.
  std::unique_ptr<Keyboard> Attach(int* code);
};

}  // namespace tessaron::cli
