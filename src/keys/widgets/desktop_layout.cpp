#include "keys/widgets/desktop_layout.h"

#include <QGuiApplication>
#include <QPainter>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace tessaron::keys {

namespace {

std::unique_ptr<KeyLayout> FromX11() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return nullptr;
  if (xkb_x11_setup_xkb_extension(
          connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 0) {
    return nullptr;
  }
  const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
  if (device < 0) return nullptr;
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context == nullptr) return nullptr;
  xkb_keymap* keymap =
      xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::unique_ptr<KeyLayout> layout;
  if (keymap != nullptr) {
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection, device);
    const uint32_t group =
        state != nullptr ? xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE) : 0;
    if (state != nullptr) xkb_state_unref(state);
    layout = KeyLayout::FromKeymap(keymap, group);
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return layout;
}

}  // namespace

std::unique_ptr<KeyLayout> DesktopKeyLayout() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto layout = FromX11()) return layout;
  }
  const char* layout = std::getenv("XKB_DEFAULT_LAYOUT");
  if (layout == nullptr || *layout == '\0') return nullptr;
  const char* variant = std::getenv("XKB_DEFAULT_VARIANT");
  return KeyLayout::FromNames(layout, variant != nullptr ? variant : "");
}

KeyLegendPatch::KeyLegendPatch(QWidget* button, LayoutLegend legend, QColor cap)
    : QWidget(button), m_legend(std::move(legend)), m_cap(cap) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("key_legend"));
  // The printed legend sits in the middle of the cap; its edge stays the picture's.
  const QRect r = button->rect();
  const int mx = std::max(3, r.width() / 7);
  const int my = std::max(3, r.height() / 8);
  setGeometry(r.adjusted(mx, my, -mx, -my));
  show();
}

void KeyLegendPatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(rect(), m_cap);
  painter.setPen(QColor(0xE6, 0xE8, 0xEE));
  QFont font = painter.font();
  const QString base = QString::fromStdString(m_legend.base);
  if (m_legend.shifted.empty()) {
    font.setPixelSize(std::max(9, height() / 2));
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, base);
    return;
  }
  // Shifted symbol above, the unshifted one below, as keycaps print them.
  const QRect upper(0, 0, width(), height() / 2);
  const QRect lower(0, height() / 2, width(), height() - height() / 2);
  font.setPixelSize(std::max(7, height() * 7 / 20));
  painter.setFont(font);
  painter.setPen(QColor(0xA8, 0xAE, 0xBA));
  painter.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom,
                   QString::fromStdString(m_legend.shifted));
  font.setPixelSize(std::max(8, height() * 9 / 20));
  painter.setFont(font);
  painter.setPen(QColor(0xE6, 0xE8, 0xEE));
  painter.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, base);
}

}  // namespace tessaron::keys
