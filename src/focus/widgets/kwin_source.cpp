#include "focus/widgets/kwin_source.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace tessaron::focus {
namespace {

constexpr char kKWinService[] = "org.kde.KWin";
constexpr char kScriptingPath[] = "/Scripting";
constexpr char kScriptingInterface[] = "org.kde.kwin.Scripting";

QDBusMessage Scripting(const char* method) {
  return QDBusMessage::createMethodCall(kKWinService, kScriptingPath, kScriptingInterface, method);
}

}  // namespace

KWinFocusSource::KWinFocusSource(QDBusConnection bus) : m_bus(std::move(bus)) {}

KWinFocusSource::~KWinFocusSource() { Stop(); }

QString KWinFocusSource::Script(const QString& bus_name) {
  // Plasma 6 says window where Plasma 5 said client.
  QString script = QStringLiteral(R"JS(
const target = "%1";
function send(method, a, b, c) {
  callDBus(target, "%2", "org.tessaron.FocusFollower", method, a, b, c);
}
function activated(w) {
  if (w) send("Activated", String(w.resourceClass), String(w.resourceName), String(w.pid));
  else send("Activated", "", "", "0");
}
function windows() {
  const all = workspace.windowList ? workspace.windowList() : workspace.clientList();
  const names = [];
  for (let i = 0; i < all.length; ++i) {
    if (all[i].normalWindow) names.push(String(all[i].resourceClass));
  }
  callDBus(target, "%2", "org.tessaron.FocusFollower", "Windows", names.join("\n"));
}
(workspace.windowActivated || workspace.clientActivated).connect(activated);
(workspace.windowAdded || workspace.clientAdded).connect(windows);
(workspace.windowRemoved || workspace.clientRemoved).connect(windows);
windows();
activated(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
)JS");
  // The bus name is the connection's own unique name (":1.42"), never text from outside.
  return script.arg(bus_name, QString::fromLatin1(kObjectPath));
}

bool KWinFocusSource::Start(Listener listener, std::string* error) {
  Stop();
  auto fail = [error](const char* why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (!m_bus.isConnected()) return fail("no session bus");
  if (m_bus.interface() == nullptr ||
      !m_bus.interface()->isServiceRegistered(QString::fromLatin1(kKWinService)).value()) {
    return fail("KWin is not on the session bus");
  }
  {
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
  }
  if (!m_bus.registerObject(QString::fromLatin1(kObjectPath), this,
                            QDBusConnection::ExportScriptableSlots)) {
    return fail("the follower's object cannot be registered on the bus");
  }
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  m_script = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/tessaron-focus-XXXXXX.js"));
  if (!m_script->open() || m_script->write(Script(m_bus.baseService()).toUtf8()) < 0 ||
      !m_script->flush()) {
    Stop();
    return fail("the KWin script cannot be written");
  }
  // A script of an earlier run that ended without unloading it would answer twice.
  QDBusMessage unload = Scripting("unloadScript");
  unload << QString::fromLatin1(kPluginName);
  m_bus.call(unload);
  QDBusMessage load = Scripting("loadScript");
  load << m_script->fileName() << QString::fromLatin1(kPluginName);
  const QDBusReply<int> id = m_bus.call(load);
  if (!id.isValid() || id.value() < 0) {
    Stop();
    return fail("KWin did not load the script");
  }
  m_loaded = true;
  const QDBusMessage started = m_bus.call(Scripting("start"));
  if (started.type() == QDBusMessage::ErrorMessage) {
    Stop();
    return fail("KWin did not start the script");
  }
  return true;
}

void KWinFocusSource::Stop() {
  if (m_loaded) {
    QDBusMessage unload = Scripting("unloadScript");
    unload << QString::fromLatin1(kPluginName);
    m_bus.call(unload);
    m_loaded = false;
  }
  m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
  m_script.reset();
  std::lock_guard lock(m_mutex);
  m_listener = nullptr;
  m_windows.clear();
}

std::vector<std::string> KWinFocusSource::RunningApplications() {
  std::lock_guard lock(m_mutex);
  return m_windows;
}

void KWinFocusSource::Activated(const QString& resource_class, const QString& resource_name,
                                const QString& pid) {
  // Only KWin may say what is in front.
  if (!calledFromDBus() ||
      message().service() !=
          m_bus.interface()->serviceOwner(QString::fromLatin1(kKWinService)).value()) {
    return;
  }
  Listener listener;
  {
    std::lock_guard lock(m_mutex);
    listener = m_listener;
  }
  if (listener)
    listener({resource_class.toStdString(), resource_name.toStdString(), pid.toLongLong()});
}

void KWinFocusSource::Windows(const QString& classes) {
  if (!calledFromDBus() ||
      message().service() !=
          m_bus.interface()->serviceOwner(QString::fromLatin1(kKWinService)).value()) {
    return;
  }
  std::vector<std::string> apps;
  for (const QString& name : classes.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    apps.push_back(name.toStdString());
  std::sort(apps.begin(), apps.end());
  apps.erase(std::unique(apps.begin(), apps.end()), apps.end());
  std::lock_guard lock(m_mutex);
  m_windows = std::move(apps);
}

}  // namespace tessaron::focus
