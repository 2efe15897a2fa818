#include "app/paths.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace tessaron::app {

ProgramPaths ProgramPaths::FromExecutable(const std::filesystem::path& executable,
                                          const std::filesystem::path& documents_dir) {
  ProgramPaths p;
  p.executable_name = executable.filename().string();
  p.program_dir = executable.parent_path();
  p.help_dir = p.program_dir / "Help";
  p.skin_dir = p.program_dir / "Skins";
  p.main_skin = p.skin_dir / "Main.ini";
  p.key_colour_prefix = p.skin_dir / "UserDengColor_";
  p.profile_skin = p.skin_dir / "Profile.ini";
  p.update_skin = p.skin_dir / "UpdateDlg.ini";
  p.composite_skin = p.skin_dir / "Composite.ini";
  p.package_dir = p.program_dir / "Package";
  p.companion = p.program_dir / "RoVerora";
  p.lighting_settings = documents_dir / kProfileFolderName / "wskb.ini";
  return p;
}

namespace {

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs, written there as a shell assignment.
std::optional<std::filesystem::path> DocumentsDirFromUserDirs(const std::filesystem::path& file,
                                                              const std::filesystem::path& home) {
  std::ifstream in(file);
  std::string line;
  std::optional<std::filesystem::path> found;
  while (std::getline(in, line)) {
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) continue;
    std::string_view raw = std::string_view(line).substr(start + kKey.size());
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r')) {
      raw.remove_suffix(1);
    }
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
      raw = raw.substr(1, raw.size() - 2);
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      value += raw[i];
    }
    constexpr std::string_view kHome = "$HOME";
    if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
      const size_t name = value.find_first_not_of('/', kHome.size());
      found = name == std::string::npos ? home : home / value.substr(name);
    } else if (value.starts_with('/')) {
      found = value;
    }
    // Anything else is not a value the user-dirs rules allow; a later line may still give one.
  }
  return found;
}

}  // namespace

std::filesystem::path DocumentsDir(const EnvironmentLookup& environment) {
  if (auto documents = environment("XDG_DOCUMENTS_DIR")) return *documents;
  const std::filesystem::path home = environment("HOME").value_or(".");
  const std::filesystem::path config =
      environment("XDG_CONFIG_HOME").value_or((home / ".config").string());
  if (auto documents = DocumentsDirFromUserDirs(config / "user-dirs.dirs", home)) return *documents;
  return home / "Documents";
}

}  // namespace tessaron::app
