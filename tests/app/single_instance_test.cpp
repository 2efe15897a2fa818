#include "app/widgets/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <atomic>
#include <thread>

#include "support/application.h"
#include "support/temp_folder.h"

namespace tessaron::app {
namespace {

// The instance names its folder in Qt's text.
struct Folder : tessaron::testing::TempFolder {
  Folder() : TempFolder("single-instance") {}
  QString path() const { return QString::fromStdString(TempFolder::path().string()); }
  QString filePath(const QString& name) const { return path() + u'/' + name; }
};

TEST(SingleInstance, SecondInstanceDeliversItsRequestToTheFirst) {
  tessaron::testing::EnsureApplication();
  const Folder dir;
  SingleInstance primary(dir.path());
  ASSERT_EQ(primary.Acquire(), SingleInstance::Outcome::kAcquired);
  std::vector<std::pair<quint16, quint32>> received;
  QObject::connect(&primary, &SingleInstance::requestReceived,
                   [&](quint16 m, quint32 w) { received.emplace_back(m, w); });

  SingleInstance newcomer(dir.path());
  EXPECT_EQ(newcomer.Acquire(), SingleInstance::Outcome::kHeld);
  bool delivered = false;
  std::thread client([&] {
    delivered = newcomer.Deliver(SingleInstance::kOpenMessage, SingleInstance::kOpenTag);
  });
  while (received.empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  client.join();
  EXPECT_TRUE(delivered);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, SingleInstance::kOpenMessage);
  EXPECT_EQ(received[0].second, SingleInstance::kOpenTag);
}

TEST(SingleInstance, OnlyTheOpenAndKillRequestsReachTheWindow) {
  // The channel must not be a way into the window's other private requests.
  tessaron::testing::EnsureApplication();
  const Folder dir;
  SingleInstance primary(dir.path());
  ASSERT_EQ(primary.Acquire(), SingleInstance::Outcome::kAcquired);
  std::vector<quint16> received;
  QObject::connect(&primary, &SingleInstance::requestReceived,
                   [&](quint16 m, quint32) { received.push_back(m); });
  std::atomic<bool> done = false;
  std::thread client([&] {
    SingleInstance newcomer(dir.path());
    newcomer.Deliver(0x4E49, 0x54494E49);               // another private request
    newcomer.Deliver(SingleInstance::kOpenMessage, 0);  // the right message, a wrong tag
    newcomer.Deliver(SingleInstance::kKillMessage, SingleInstance::kKillTag);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  client.join();
  EXPECT_EQ(received, std::vector<quint16>{SingleInstance::kKillMessage});
}

TEST(SingleInstance, ALockThatCannotBeMadeIsAFailureNotAnotherInstance) {
  const Folder dir;
  // A file where the folder should be: the folder, and so the lock, cannot be made (also as
  // root, which may write anywhere else).
  const QString file = dir.filePath(QStringLiteral("file"));
  QFile(file).open(QIODevice::WriteOnly);
  for (const QString& folder : {file, file + QStringLiteral("/run")}) {
    SCOPED_TRACE(folder.toStdString());
    SingleInstance instance(folder);
    EXPECT_EQ(instance.Acquire(), SingleInstance::Outcome::kFailed);
    EXPECT_TRUE(instance.FailureText().startsWith(folder)) << instance.FailureText().toStdString();
  }
  // Something that is no lock in the lock file's place.
  QDir(dir.path()).mkpath(QStringLiteral("Grgacpma_Erayo_94E.lock"));
  SingleInstance instance(dir.path());
  EXPECT_EQ(instance.Acquire(), SingleInstance::Outcome::kFailed);
  EXPECT_TRUE(instance.FailureText().endsWith(QStringLiteral("no readable lock file")))
      << instance.FailureText().toStdString();
}

TEST(SingleInstance, NothingToDeliverToWhenNoInstanceRuns) {
  const Folder dir;
  SingleInstance lone(dir.path());
  EXPECT_FALSE(lone.Deliver(SingleInstance::kKillMessage, SingleInstance::kKillTag, 200));
}

}  // namespace
}  // namespace tessaron::app
