#include "app/widgets/tray_icon.h"

#include <QAction>
#include <QApplication>

#include "app/widgets/tray_host.h"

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
      connect(action, &QAction::triggered, this, [this, id] { PostCommand(id); });
    }
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { PrepareMenu(); });
  }
  // The first item is the default one: shown bold, run by a click on the icon.
  QFont bold = m_menu->font();
  bold.setBold(true);
  m_menu->actions().first()->setFont(bold);
  m_menu->setDefaultAction(m_menu->actions().first());
  if (m_prepare) m_prepare(*m_menu);
  return m_menu.get();
}

bool CTrayIcon::HostAvailable() const {
  if (g_trayForTesting >= 0) return g_trayForTesting == 1;
  if (!m_hosts) return false;
  // Once Qt has made the icon, only the kind of host it speaks to counts.
  if (m_tray) return m_dbusIcon ? m_hosts->statusNotifierHost() : m_hosts->xembedTray();
  return m_hosts->statusNotifierHost() || m_hosts->xembedTray();
}

bool CTrayIcon::Create(const QString& tooltip, int icon_id) {
  m_tooltip = tooltip.left(kTooltipMax);
  m_wantedIcon = icon_id;
  m_created = true;
  PrepareMenu();
  if (!m_hosts && g_trayForTesting < 0) {
    m_hosts = std::make_unique<TrayHostWatch>();
    connect(m_hosts.get(), &TrayHostWatch::changed, this, &CTrayIcon::OnHostsChanged);
  }
  m_shown = false;
  if (HostAvailable()) Attach();
  return m_shown;
}

void CTrayIcon::Attach() {
  if (!m_tray) {
    // Qt picks the icon's kind now, for good: D-Bus when a StatusNotifierItem host is there.
    m_dbusIcon = m_hosts != nullptr && m_hosts->statusNotifierHost();
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, &CTrayIcon::Activate);
  }
  m_tray->setIcon(m_loader ? m_loader(m_wantedIcon) : QIcon());
  m_tray->setToolTip(m_tooltip);
  // Showing again registers with a restarted watcher or embeds into a new tray.
  m_tray->hide();
  m_tray->show();
  m_shown = true;
  m_shownIcon = m_wantedIcon;
}

void CTrayIcon::OnHostsChanged() {
  if (!m_created) return;
  const bool available = HostAvailable();
  if (available == m_shown) return;
  if (available) {
    Attach();
  } else {
    if (m_tray) m_tray->hide();
    m_shown = false;
  }
  emit shownChanged(m_shown);
}

void CTrayIcon::Remove() {
  m_created = false;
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
  m_wantedIcon = icon_id;
  if (icon_id == m_shownIcon) return;
  SetIcon(icon_id);
  if (m_shown) m_shownIcon = icon_id;
}

void CTrayIcon::SetAndRemember(int icon_id) {
  ShowIcon(icon_id);
  m_remembered = icon_id;
}

void CTrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
  // The context menu opens by itself; the middle button does nothing.
  if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
  // One click arrives as a press and then a double click on XEmbed trays, and some hosts send
  // two activations for a double click: within the double-click time they are one request.
  if (m_lastActivation.isValid() &&
      m_lastActivation.elapsed() <= QApplication::doubleClickInterval())
    return;
  m_lastActivation.start();
  PostCommand(PrepareMenu()->actions().first()->data().toInt());
}

void CTrayIcon::PostCommand(int id) {
  // A StatusNotifierItem host waits for the answer to its call; a command that opens a message
  // box must not keep it waiting (nor the next click) until the box is closed.
  QMetaObject::invokeMethod(
      this, [this, id] { emit command(id); }, Qt::QueuedConnection);
}

}  // namespace tessaron::app
