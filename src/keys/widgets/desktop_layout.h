#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

#include "keys/key_layout.h"

namespace tessaron::keys {

// The layout the desktop uses now: on X11 the server's XKB keymap and active group; elsewhere
// (Wayland gives the compositor's keymap only to the toolkit) the XKB_DEFAULT_LAYOUT and
// XKB_DEFAULT_VARIANT names where they are set. nullptr when nothing is known: labels then are
// the language files' names.
std::unique_ptr<KeyLayout> DesktopKeyLayout();

// The legend of a key on the user's layout, drawn over a key button's picture where the
// picture's printed (US) legend differs. It ignores the mouse.
class KeyLegendPatch final : public QWidget {
 public:
  KeyLegendPatch(QWidget* button, LayoutLegend legend, QColor cap);
  const LayoutLegend& legend() const { return m_legend; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LayoutLegend m_legend;
  QColor m_cap;
};

}  // namespace tessaron::keys
