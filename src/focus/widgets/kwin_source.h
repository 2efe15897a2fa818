#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QTemporaryFile>

#include <memory>
#include <mutex>

#include "focus/focus_source.h"

namespace tessaron::focus {

// KDE Plasma on Wayland tells only scripts inside KWin which window is in front. This source
// loads a small KWin script over D-Bus that calls back into this object on the session bus at
// every activation and whenever windows come and go. The calls arrive on the thread that runs
// the bus connection's events (the UI thread).
class KWinFocusSource final : public QObject, public QDBusContext, public FocusSource {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.tessaron.FocusFollower")

 public:
  static constexpr char kObjectPath[] = "/FocusFollower";
  static constexpr char kPluginName[] = "tessaron-focus";

  explicit KWinFocusSource(QDBusConnection bus = QDBusConnection::sessionBus());
  ~KWinFocusSource() override;

  std::string_view Name() const override { return "kwin"; }
  bool Start(Listener listener, std::string* error) override;
  void Stop() override;
  std::vector<std::string> RunningApplications() override;

  // The script as KWin gets it, calling back to `bus_name`; Plasma 5 and 6 name things apart.
  static QString Script(const QString& bus_name);

 public slots:
  // From the script. The pid as text: a script's numbers reach D-Bus as doubles.
  Q_SCRIPTABLE void Activated(const QString& resource_class, const QString& resource_name,
                              const QString& pid);
  // The classes of the normal windows, one per line.
  Q_SCRIPTABLE void Windows(const QString& classes);

 private:
  QDBusConnection m_bus;
  std::unique_ptr<QTemporaryFile> m_script;
  bool m_loaded = false;
  std::mutex m_mutex;
  Listener m_listener;
  std::vector<std::string> m_windows;
};

}  // namespace tessaron::focus
