#pragma once

#include <QObject>
#include <QString>

class QDBusServiceWatcher;
class QTimer;

namespace tessaron::app {

// Follows where a notification-area icon can live: a StatusNotifierItem host on the session bus
// (KDE, waybar, GNOME's AppIndicator extension, XFCE and LXQt panels) or, on X11, an XEmbed tray
// (the manager selection). Panels often start after the program, and restart; both kinds are
// watched for the whole run.
//
// Qt decides once per process whether its tray icons speak D-Bus, at the first icon it makes
// (or the first availability check), and keeps that answer. So this watch never asks Qt: the
// icon is made only once a host is known, and Qt then picks the kind that host speaks.
class TrayHostWatch final : public QObject {
  Q_OBJECT

 public:
  explicit TrayHostWatch(QObject* parent = nullptr);
  ~TrayHostWatch() override;

  bool statusNotifierHost() const { return m_sni; }
  bool xembedTray() const { return m_xembed; }

 signals:
  void changed();

 private slots:
  void OnHostSignal() { QueryStatusNotifierHost(false); }

 private:
  QDBusServiceWatcher* m_service = nullptr;
  QTimer* m_xembedPoll = nullptr;
  QString m_selection;  // the XEmbed manager selection's name, empty off X11
  bool m_sni = false;
  bool m_xembed = false;

  void QueryStatusNotifierHost(bool wait);
  void SetStatusNotifierHost(bool present);
  void PollXEmbed();
};

}  // namespace tessaron::app
