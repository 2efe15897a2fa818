#pragma once

#include <filesystem>
#include <string>

#include "base/environment.h"

namespace tessaron::app {

// Where every file of the program lives, computed once from the running executable's folder.
// Paths keep the names the skins and settings expect ("Skins/Main.ini", "Package", ...).
struct ProgramPaths {
  std::string executable_name;              // file name of the running executable
  std::filesystem::path program_dir;        // folder of the executable
  std::filesystem::path help_dir;           // program_dir / "Help"
  std::filesystem::path main_skin;          // Skins/Main.ini
  std::filesystem::path skin_dir;           // Skins
  std::filesystem::path key_colour_prefix;  // Skins/UserDengColor_ (+ profile + ".userd")
  std::filesystem::path profile_skin;       // Skins/Profile.ini
  std::filesystem::path update_skin;        // Skins/UpdateDlg.ini
  std::filesystem::path composite_skin;     // Skins/Composite.ini
  std::filesystem::path package_dir;        // Package
  std::filesystem::path companion;          // RoVerora, started hidden at every primary start
  std::filesystem::path lighting_settings;  // <documents>/Tessaron_09A/wskb.ini

  static ProgramPaths FromExecutable(const std::filesystem::path& executable,
                                     const std::filesystem::path& documents_dir);
};

// The folder of profile files and per-user lighting settings under the documents folder.
inline constexpr const char* kProfileFolderName = "Tessaron_09A";

// The user's documents folder by the XDG user-dirs rules, the same for the window and the
// command line: XDG_DOCUMENTS_DIR from the environment, else from user-dirs.dirs in the
// configuration folder ("$HOME/..." or an absolute path), else $HOME/Documents.
std::filesystem::path DocumentsDir(const EnvironmentLookup& environment = RealEnvironment);

}  // namespace tessaron::app
