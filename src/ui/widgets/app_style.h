#pragma once

#include <QPalette>
#include <QProxyStyle>

class QApplication;

namespace tessaron::ui {

// The colours of the default skin for everything the skin does not draw itself: message boxes,
// menus, file and colour dialogs, lists and drop-down lists. Without them those take the desktop
// theme, or Qt's light default where there is none, and sit light inside the dark window.
QPalette SkinPalette();

// Fusion (it draws with the palette alone, on every desktop) with drop-down lists that open
// below their box and scroll after a few rows instead of growing to the screen's edges, and
// rows with room around their text.
class SkinStyle final : public QProxyStyle {
 public:
  SkinStyle();
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                const QWidget* widget = nullptr,
                QStyleHintReturn* returned = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
};

// Sets the style and palette for the whole program; call once after the QApplication exists.
void ApplySkinStyle(QApplication& application);

}  // namespace tessaron::ui
