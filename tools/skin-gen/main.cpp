// Draws the default skin and writes its layout files into a program folder's Skins/.
// Usage: skin-gen <Skins folder>
//        skin-gen --app-icons <icon name> <folder>   (the desktop icon in the hicolor sizes)
#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <string>

#include "skins.h"

int main(int argc, char** argv) {
  const bool app_icons = argc == 4 && std::string(argv[1]) == "--app-icons";
  if (argc != 2 && !app_icons) {
    std::fprintf(stderr, "usage: skin-gen <Skins folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (app_icons) {
    skin_gen::WriteAppIcons(argv[3], argv[2]);
    return 0;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "skin-gen: cannot create %s\n", dir.string().c_str());
    return 1;
  }
  skin_gen::LoadFonts();
  skin_gen::WriteMainSkin(dir);
  skin_gen::WriteDialogSkins(dir);
  skin_gen::WriteLightingBitmaps(dir);
  skin_gen::WriteIcons(dir);
  skin_gen::WriteUserModes(dir);
  skin_gen::SaveText("[LANGUAGE]\r\nlanguage=0\r\n", dir / "language.ini");
  return 0;
}
