#pragma once

#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QString>

#include <filesystem>
#include <string_view>

#include "text/ini_file.h"
#include "text/mask_region.h"
#include "text/skin_layout.h"
#include "ui/widgets/png_button.h"

class QImage;
class QWidget;

namespace tessaron::ui {

// Off-screen state pictures are this much wider and taller than the window's client area.
inline constexpr int kStatePictureMargin = 100;

// A state picture whose areas beyond the picture read as black: an opaque picture as decoded,
// another one drawn into a black pixmap 100 pixels wider and taller than `client`. A file that
// cannot be read gives that pixmap all black.
QPixmap LoadStatePicture(const std::filesystem::path& file, QSize client);

// A picture of the skin (background, mask, lighting bitmap): the whole file read into memory and
// decoded by content. A null image when the file cannot be read or decoded.
QImage LoadSkinImage(const std::filesystem::path& file);

// The window shape of a mask picture: every pixel that is not pure white. Empty when the mask has
// no such pixel.
QRegion RegionFromMask(const QImage& mask);
// The background with per-pixel alpha: transparent wherever the mask leaves the window out (pure
// white, or beyond the mask picture), opaque elsewhere. On Wayland a window mask only shapes
// input, so the cut-outs must be transparent pixels to look cut out.
QImage CutOutBackground(const QImage& background, const QImage& mask);

// Moves and sizes `control` to the rectangle of `key`; disables it at (1, 1) unless `rule` says
// never. Returns the rectangle.
text::SkinRect PlaceControl(QWidget* control, const text::IniFile& layout, std::string_view key,
                            text::DisableRule rule = text::DisableRule::kDisableAtOneOne,
                            std::string_view section = text::kButtonInfoSection);

// Place control, then the rectangle's (x, y) becomes the button's face origin in `faces`.
text::SkinRect PlaceImageButton(CPngButton* button, const text::IniFile& layout,
                                std::string_view key, const ButtonFaces& faces,
                                text::DisableRule rule = text::DisableRule::kDisableAtOneOne);

// Moves `control` to the rectangle's (x, y), keeping its size, and repaints it.
text::SkinRect MoveControl(QWidget* control, const text::IniFile& layout, std::string_view key,
                           std::string_view section = text::kButtonInfoSection);

}  // namespace tessaron::ui
