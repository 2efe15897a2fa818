#include "app/widgets/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

namespace tessaron::app {
namespace {

int argc = 1;
char arg0[] = "single_instance_test";
char* argv[] = {arg0, nullptr};

TEST(SingleInstance, SecondInstanceDeliversItsRequestToTheFirst) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  SingleInstance primary(dir.path());
  ASSERT_TRUE(primary.Acquire());
  std::vector<std::pair<quint16, quint32>> received;
  QObject::connect(&primary, &SingleInstance::requestReceived,
                   [&](quint16 m, quint32 w) { received.emplace_back(m, w); });

  SingleInstance newcomer(dir.path());
  EXPECT_FALSE(newcomer.Acquire());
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
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  SingleInstance primary(dir.path());
  ASSERT_TRUE(primary.Acquire());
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

TEST(SingleInstance, NothingToDeliverToWhenNoInstanceRuns) {
  QTemporaryDir dir;
  SingleInstance lone(dir.path());
  EXPECT_FALSE(lone.Deliver(SingleInstance::kKillMessage, SingleInstance::kKillTag, 200));
}

}  // namespace
}  // namespace tessaron::app
