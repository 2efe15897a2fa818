#include "ui/widgets/app_style.h"

#include <QApplication>
#include <QStyleFactory>
#include <QToolTip>

namespace tessaron::ui {

namespace {

// The default skin's colours (its window, panels, key caps, legends and accent).
constexpr QRgb kWindow = 0x1B1F27;
constexpr QRgb kBase = 0x14171D;
constexpr QRgb kAlternateBase = 0x191D24;
constexpr QRgb kButton = 0x2A303B;
constexpr QRgb kText = 0xF0F2F6;
constexpr QRgb kWindowText = 0xE4E7EE;
constexpr QRgb kDimText = 0x8C93A3;
constexpr QRgb kDisabledText = 0x80868F;
constexpr QRgb kHighlight = 0x1D746C;  // the accent, deep enough for white text
constexpr QRgb kLink = 0x2FD4C4;
constexpr QRgb kToolTip = 0x232833;
constexpr QRgb kLight = 0x3A404C;
constexpr QRgb kMidlight = 0x323845;
constexpr QRgb kMid = 0x262B35;
constexpr QRgb kDark = 0x0F1115;

// Room around a row's text in lists, tables and drop-downs: without it they read as one block.
constexpr int kRowExtraHeight = 6;
constexpr int kRowExtraWidth = 8;

}  // namespace

QPalette SkinPalette() {
  QPalette palette;
  const auto set = [&palette](QPalette::ColorRole role, QRgb colour) {
    palette.setColor(role, QColor(colour));
  };
  set(QPalette::Window, kWindow);
  set(QPalette::WindowText, kWindowText);
  set(QPalette::Base, kBase);
  set(QPalette::AlternateBase, kAlternateBase);
  set(QPalette::Text, kText);
  set(QPalette::Button, kButton);
  set(QPalette::ButtonText, kText);
  set(QPalette::BrightText, 0xFFFFFF);
  set(QPalette::Highlight, kHighlight);
  set(QPalette::HighlightedText, 0xFFFFFF);
  set(QPalette::ToolTipBase, kToolTip);
  set(QPalette::ToolTipText, kText);
  set(QPalette::PlaceholderText, kDimText);
  set(QPalette::Link, kLink);
  set(QPalette::LinkVisited, kLink);
  set(QPalette::Light, kLight);
  set(QPalette::Midlight, kMidlight);
  set(QPalette::Mid, kMid);
  set(QPalette::Dark, kDark);
  set(QPalette::Shadow, 0x000000);
  for (QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Disabled, role, QColor(kDisabledText));
  }
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(kButton));
  palette.setColor(QPalette::Disabled, QPalette::Button, QColor(kWindow));
  return palette;
}

SkinStyle::SkinStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int SkinStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returned) const {
  // A drop-down drawn over its box as a menu ignores its row limit and fills the screen.
  if (hint == SH_ComboBox_Popup) return 0;
  return QProxyStyle::styleHint(hint, option, widget, returned);
}

QSize SkinStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
  QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
  if (type == CT_ItemViewItem) result += QSize(kRowExtraWidth, kRowExtraHeight);
  return result;
}

void ApplySkinStyle(QApplication& application) {
  // The style first: setting one may put back its own standard palette.
  application.setStyle(new SkinStyle);
  QApplication::setPalette(SkinPalette());
  // Tooltips keep a palette of their own, taken from the desktop when the program starts.
  QToolTip::setPalette(SkinPalette());
}

}  // namespace tessaron::ui
