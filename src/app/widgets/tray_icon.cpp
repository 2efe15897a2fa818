#include "app/widgets/tray_icon.h"

#include <QAction>

namespace tessaron::app {

namespace {
int g_trayForTesting = -1;  // -1: ask the platform
}  // namespace

void CTrayIcon::SetTrayAvailableForTesting(bool available) { g_trayForTesting = available ? 1 : 0; }

CTrayIcon::CTrayIcon(IconLoader loader, QObject* parent)
    : QObject(parent), m_loader(std::move(loader)) {}

CTrayIcon::~CTrayIcon() { Remove(); }

QMenu* CTrayIcon::PrepareMenu() {
  if (!m_menu) {
    m_menu = std::make_unique<QMenu>();
    for (int id : {kCommandOpen, kCommandAbout, kCommandExit}) {
      QAction* action = m_menu->addAction(QString());
      action->setData(id);
      connect(action, &QAction::triggered, this, [this, id] { emit command(id); });
    }
  }
  // The first item is the default one: shown bold, run by a double click.
  QFont bold = m_menu->font();
  bold.setBold(true);
  m_menu->actions().first()->setFont(bold);
  m_menu->setDefaultAction(m_menu->actions().first());
  if (m_prepare) m_prepare(*m_menu);
  return m_menu.get();
}

bool CTrayIcon::Create(const QString& tooltip, int icon_id) {
  m_tooltip = tooltip.left(kTooltipMax);
  const bool available = g_trayForTesting >= 0 ? g_trayForTesting == 1
                                               : QSystemTrayIcon::isSystemTrayAvailable();
  m_tray = std::make_unique<QSystemTrayIcon>();
  m_tray->setIcon(m_loader ? m_loader(icon_id) : QIcon());
  m_tray->setToolTip(m_tooltip);
  m_tray->setContextMenu(PrepareMenu());
  connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { PrepareMenu(); });
  connect(m_tray.get(), &QSystemTrayIcon::activated, this, &CTrayIcon::OnActivated);
  if (available) m_tray->show();
  m_shown = available;
  if (m_shown) m_shownIcon = icon_id;
  return m_shown;
}

void CTrayIcon::Remove() {
  if (!m_shown) return;
  if (m_tray) m_tray->hide();
  m_shown = false;
}

void CTrayIcon::SetIcon(int icon_id) {
  if (!m_shown || !m_tray) return;
  m_tray->setIcon(m_loader ? m_loader(icon_id) : QIcon());
}

void CTrayIcon::SetTooltip(const QString& text) {
  if (!m_shown || !m_tray) return;
  m_tooltip = text.left(kTooltipMax);
  m_tray->setToolTip(m_tooltip);
}

void CTrayIcon::ShowIcon(int icon_id) {
  if (icon_id == m_shownIcon) return;
  SetIcon(icon_id);
  if (m_shown) m_shownIcon = icon_id;
}

void CTrayIcon::SetAndRemember(int icon_id) {
  ShowIcon(icon_id);
  m_remembered = icon_id;
}

void CTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  // A single click does nothing; the context menu opens by itself on a right click.
  if (reason == QSystemTrayIcon::DoubleClick) {
    emit command(PrepareMenu()->actions().first()->data().toInt());
  }
}

}  // namespace tessaron::app
