#pragma once

#include <QImage>
#include <QRect>

#include <filesystem>
#include <string>
#include <vector>

#include "paint.h"

namespace skin_gen {

// What the lighting bitmaps and the user modes need of the main window.
QImage MainBackground();
QRect MainControlRect(const std::string& key);
struct KeySpot {
  int colour_index;
  double x, y;  // centre, in key units from the main block's top-left corner
  std::string name;
};
std::vector<KeySpot> KeySpots();

void WriteMainSkin(const std::filesystem::path& dir);
void WriteDialogSkins(const std::filesystem::path& dir);
void WriteLightingBitmaps(const std::filesystem::path& dir);
void WriteIcons(const std::filesystem::path& dir);
// The program's desktop icon in the hicolor theme's sizes: dir/hicolor/NxN/apps/name.png.
void WriteAppIcons(const std::filesystem::path& dir, const std::string& name);
void WriteUserModes(const std::filesystem::path& dir);

}  // namespace skin_gen
