// A StatusNotifierWatcher that is its own host, for the desktop tests: it owns
// org.kde.StatusNotifierWatcher on the session bus, accepts item registrations and says a host is
// present, as a panel's watcher does. Runs until killed.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>

#include <cstdio>

namespace {

const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");

class Watcher final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

 public:
  explicit Watcher(QObject* parent) : QDBusAbstractAdaptor(parent) {
    m_gone = new QDBusServiceWatcher(this);
    m_gone->setConnection(QDBusConnection::sessionBus());
    m_gone->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_gone, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& service) {
              const QStringList items = m_items;
              for (const QString& item : items) {
                if (item.startsWith(service + QLatin1Char('/')) || item == service) {
                  m_items.removeAll(item);
                  emit StatusNotifierItemUnregistered(item);
                }
              }
            });
  }

  QStringList items() const { return m_items; }
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // Items register either a bus name (then the path is the standard one) or a path.
    const QString sender = message.service();
    const QString item = service.startsWith(QLatin1Char('/'))
                             ? sender + service
                             : service + QStringLiteral("/StatusNotifierItem");
    if (!m_items.contains(item)) m_items << item;
    m_gone->addWatchedService(service.startsWith(QLatin1Char('/')) ? sender : service);
    std::printf("registered %s\n", qPrintable(item));
    std::fflush(stdout);
    emit StatusNotifierItemRegistered(item);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();
  void StatusNotifierHostUnregistered();

 private:
  QStringList m_items;
  QDBusServiceWatcher* m_gone = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QObject root;
  new Watcher(&root);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &root) ||
      !bus.registerService(kService)) {
    std::fprintf(stderr, "sni_watcher: cannot own %s\n", qPrintable(kService));
    return 1;
  }
  std::printf("watching\n");
  std::fflush(stdout);
  return app.exec();
}

#include "sni_watcher.moc"
