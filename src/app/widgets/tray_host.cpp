#include "app/widgets/tray_host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tessaron::app {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr int kXEmbedPollMs = 2000;
constexpr int kQueryTimeoutMs = 2000;

QDBusMessage HostQuestion() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  call << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
  return call;
}

// The X screen the program runs on, from DISPLAY (":0.1" is screen 1).
int DisplayScreen() {
  const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
  const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
  const qsizetype dot = display.indexOf(QLatin1Char('.'), colon < 0 ? 0 : colon);
  if (dot < 0) return 0;
  bool ok = false;
  const int screen = display.mid(dot + 1).toInt(&ok);
  return ok ? screen : 0;
}

xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

TrayHostWatch::TrayHostWatch(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    m_service = new QDBusServiceWatcher(kWatcherService, bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_service, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
              if (owner.isEmpty()) {
                SetStatusNotifierHost(false);
              } else {
                QueryStatusNotifierHost(false);
              }
            });
    // A watcher that runs before its host (KDE's runs in kded, the panel comes later) says so.
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
      bus.connect(kWatcherService, kWatcherPath, kWatcherService, QLatin1String(signal), this,
                  SLOT(OnHostSignal()));
    }
    QueryStatusNotifierHost(true);
  }
  if (X11Connection() != nullptr) {
    m_selection = QStringLiteral("_NET_SYSTEM_TRAY_S%1").arg(DisplayScreen());
    m_xembedPoll = new QTimer(this);
    m_xembedPoll->setInterval(kXEmbedPollMs);
    connect(m_xembedPoll, &QTimer::timeout, this, &TrayHostWatch::PollXEmbed);
    PollXEmbed();
    m_xembedPoll->start();
  }
}

TrayHostWatch::~TrayHostWatch() = default;

void TrayHostWatch::QueryStatusNotifierHost(bool wait) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (wait) {
    const QDBusMessage reply = bus.call(HostQuestion(), QDBus::Block, kQueryTimeoutMs);
    const bool present =
        reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
    m_sni = present;
    return;
  }
  auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(HostQuestion(), kQueryTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<QDBusVariant> reply = *call;
    SetStatusNotifierHost(!reply.isError() && reply.value().variant().toBool());
    call->deleteLater();
  });
}

void TrayHostWatch::SetStatusNotifierHost(bool present) {
  if (present == m_sni) return;
  m_sni = present;
  emit changed();
}

void TrayHostWatch::PollXEmbed() {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  const QByteArray name = m_selection.toLatin1();
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
      nullptr);
  bool present = false;
  if (atom != nullptr) {
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    present = owner != nullptr && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
  }
  if (present == m_xembed) return;
  m_xembed = present;
  emit changed();
}

}  // namespace tessaron::app
