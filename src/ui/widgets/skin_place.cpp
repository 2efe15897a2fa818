#include "ui/widgets/skin_place.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <vector>

namespace tessaron::ui {

QImage LoadSkinImage(const std::filesystem::path& file) {
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = in.readAll();
  if (data.isEmpty()) return {};
  QImage image;
  image.loadFromData(data);
  return image;
}

QPixmap LoadStatePicture(const std::filesystem::path& file, QSize client) {
  QImage picture = LoadSkinImage(file);
  // An opaque picture is used as decoded (a button reaching beyond it paints that part black, as
  // the margin would show). Drawing it into a larger picture first cost as much as decoding it,
  // several times per start.
  if (!picture.isNull() && !picture.hasAlphaChannel())
    return QPixmap::fromImage(std::move(picture));
  QPixmap target(client.width() + kStatePictureMargin, client.height() + kStatePictureMargin);
  target.fill(Qt::black);
  if (!picture.isNull()) {
    QPainter painter(&target);
    painter.drawImage(QPoint(0, 0), picture);
  }
  return target;
}

QRegion RegionFromMask(const QImage& mask) {
  const QImage pixels = mask.convertToFormat(QImage::Format_RGB32);
  text::PixelView view;
  view.pixels = reinterpret_cast<const uint32_t*>(pixels.constBits());
  view.width = pixels.width();
  view.height = pixels.height();
  view.stride = static_cast<size_t>(pixels.bytesPerLine()) / sizeof(uint32_t);
  QRegion region;
  std::vector<QRect> rects;
  for (const std::vector<text::MaskRun>& batch : text::MaskToRectangles(view)) {
    rects.clear();
    rects.reserve(batch.size());
    for (const text::MaskRun& run : batch) rects.emplace_back(run.x, run.y, run.width, 1);
    QRegion part;
    part.setRects(rects.data(), static_cast<int>(rects.size()));
    region = region.united(part);
  }
  return region;
}

QImage CutOutBackground(const QImage& background, const QImage& mask) {
  QImage out = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage shape = mask.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out.scanLine(y));
    const auto* mask_row =
        y < shape.height() ? reinterpret_cast<const uint32_t*>(shape.constScanLine(y)) : nullptr;
    for (int x = 0; x < out.width(); ++x) {
      const bool inside =
          mask_row != nullptr && x < shape.width() && (mask_row[x] & 0xFFFFFFu) != 0xFFFFFFu;
      if (inside) {
        row[x] |= 0xFF000000u;  // the window itself is opaque whatever the picture's alpha says
      } else {
        row[x] = 0;
      }
    }
  }
  return out;
}

text::SkinRect PlaceControl(QWidget* control, const text::IniFile& layout, std::string_view key,
                            text::DisableRule rule, std::string_view section) {
  const text::SkinPlacement placement = text::ResolvePlacement(layout, key, rule, section);
  const text::SkinRect& r = placement.rect;
  if (control != nullptr) {
    control->setGeometry(r.x, r.y, std::max(r.width, 0), std::max(r.height, 0));
    if (!placement.enabled) control->setEnabled(false);
  }
  return r;
}

text::SkinRect PlaceImageButton(CPngButton* button, const text::IniFile& layout,
                                std::string_view key, const ButtonFaces& faces,
                                text::DisableRule rule) {
  const text::SkinRect r = PlaceControl(button, layout, key, rule);
  if (button != nullptr) button->SetFaces(r.x, r.y, faces);
  return r;
}

text::SkinRect MoveControl(QWidget* control, const text::IniFile& layout, std::string_view key,
                           std::string_view section) {
  const text::SkinRect r = text::ReadSkinRect(layout, key, section);
  if (control != nullptr) {
    control->move(r.x, r.y);
    control->update();
  }
  return r;
}

}  // namespace tessaron::ui
