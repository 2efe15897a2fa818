#include "app/paths.h"

#include <cstdlib>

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

std::filesystem::path DocumentsDirFromEnvironment() {
  if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg != nullptr && *xdg != '\0') {
    return xdg;
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / "Documents";
}

}  // namespace tessaron::app
