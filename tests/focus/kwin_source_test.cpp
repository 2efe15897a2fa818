// The KWin source against a stand-in for KWin's scripting service on a private session bus: no
// KWin is on this machine, so what is tested is the program's side of the conversation (loading,
// starting and unloading the script, and taking focus reports only from KWin). The script itself
// runs only inside a real KWin.
#include "focus/widgets/kwin_source.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <mutex>

#include "support/application.h"

namespace tessaron::focus {
namespace {

// org.kde.KWin's /Scripting, as far as the source uses it; answers on a thread of its own.
class FakeScripting final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
 public:
  std::mutex mutex;
  QString script;
  QStringList calls;

 public slots:
  int loadScript(const QString& path, const QString& name) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    std::lock_guard lock(mutex);
    script = QString::fromUtf8(file.readAll());
    calls << "load " + name;
    return 7;
  }
  void start() {
    std::lock_guard lock(mutex);
    calls << "start";
  }
  bool unloadScript(const QString& name) {
    std::lock_guard lock(mutex);
    calls << "unload " + name;
    return true;
  }
};

class KWinSource : public ::testing::Test {
 protected:
  void SetUp() override {
    tessaron::testing::EnsureApplication();
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
      GTEST_SKIP() << "dbus-daemon is not installed";
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    kwin_thread.start();
    scripting.moveToThread(&kwin_thread);
    kwin = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "kwin"));
    ASSERT_TRUE(kwin->isConnected());
    ASSERT_TRUE(kwin->registerService("org.kde.KWin"));
    ASSERT_TRUE(kwin->registerObject("/Scripting", &scripting, QDBusConnection::ExportAllSlots));
  }
  void TearDown() override {
    if (kwin) {
      kwin->unregisterObject("/Scripting");
      QDBusConnection::disconnectFromBus("kwin");
    }
    kwin_thread.quit();
    kwin_thread.wait();
    for (const char* name : {"program", "stranger"}) QDBusConnection::disconnectFromBus(name);
    daemon.kill();
    daemon.waitForFinished();
  }
  // What KWin's script would send, from a connection of the test's choosing.
  void Report(QDBusConnection& from, const QString& target, const QString& method,
              const QList<QVariant>& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(target, KWinFocusSource::kObjectPath,
                                                       "org.tessaron.FocusFollower", method);
    call.setArguments(args);
    // Answered on this thread: the call is waited for while its events are served.
    QDBusPendingCall pending = from.asyncCall(call);
    ASSERT_TRUE(Until([&pending] { return pending.isFinished(); }));
  }
  template <class F>
  bool Until(F done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  QProcess daemon;
  QString address;
  QThread kwin_thread;
  FakeScripting scripting;
  std::unique_ptr<QDBusConnection> kwin;
};

TEST_F(KWinSource, LoadsTheScriptTakesReportsOnlyFromKWinAndUnloads) {
  QDBusConnection program = QDBusConnection::connectToBus(address, "program");
  KWinFocusSource source(program);
  std::vector<FocusedWindow> seen;
  std::string error;
  ASSERT_TRUE(source.Start([&seen](const FocusedWindow& w) { seen.push_back(w); }, &error))
      << error;
  {
    std::lock_guard lock(scripting.mutex);
    EXPECT_EQ(scripting.calls,
              (QStringList{"unload tessaron-focus", "load tessaron-focus", "start"}));
    // The script calls back to this very connection, in Plasma 6's words and Plasma 5's.
    EXPECT_TRUE(scripting.script.contains('"' + program.baseService() + '"'));
    for (const char* word : {"windowActivated", "clientActivated", "windowAdded", "clientAdded"})
      EXPECT_TRUE(scripting.script.contains(word)) << word;
  }

  // KWin's reports arrive; a report from anyone else on the bus is passed over.
  QDBusConnection stranger = QDBusConnection::connectToBus(address, "stranger");
  Report(stranger, program.baseService(), "Activated", {"evil", "evil", "1"});
  Report(*kwin, program.baseService(), "Windows", {"steam\norg.kde.dolphin\nsteam\n"});
  Report(*kwin, program.baseService(), "Activated", {"steam", "steamwebhelper", "321"});
  EXPECT_EQ(seen, (std::vector<FocusedWindow>{{"steam", "steamwebhelper", 321}}));
  EXPECT_EQ(source.RunningApplications(), (std::vector<std::string>{"org.kde.dolphin", "steam"}));

  source.Stop();
  std::lock_guard lock(scripting.mutex);
  EXPECT_EQ(scripting.calls.back(), "unload tessaron-focus");
}

TEST_F(KWinSource, WithoutKWinOnTheBusItSaysSo) {
  kwin->unregisterService("org.kde.KWin");
  QDBusConnection program = QDBusConnection::connectToBus(address, "program");
  KWinFocusSource source(program);
  std::string error;
  EXPECT_FALSE(source.Start([](const FocusedWindow&) {}, &error));
  EXPECT_EQ(error, "KWin is not on the session bus");
}

}  // namespace
}  // namespace tessaron::focus

#include "kwin_source_test.moc"
