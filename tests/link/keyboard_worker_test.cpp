// The keyboard worker: one thread, jobs in the order posted, and a stop that never leaves a block
// half written.
#include "link/keyboard_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "base/result.h"
#include "link/commands.h"
#include "link/link.h"
#include "support/fake_transports.h"
#include "support/virtual_keyboard.h"
#include "vkbd/model/device_model.h"

namespace tessaron::link {
namespace {

TEST(KeyboardWorker, JobsRunInOrderOnOneThreadAndAJobsOwnStepsKeepTheirPlace) {
  KeyboardWorker worker;
  std::vector<int> order;  // touched by the worker only until WaitIdle
  std::set<std::thread::id> threads;
  for (int i = 0; i < 3; ++i) {
    worker.Post([&, i] {
      order.push_back(i);
      threads.insert(std::this_thread::get_id());
      EXPECT_TRUE(worker.OnWorker());
      // Run from a job does not queue behind the jobs posted meanwhile.
      if (i == 0) worker.Run([&] { order.push_back(10); });
    });
  }
  worker.WaitIdle();
  EXPECT_EQ(order, (std::vector<int>{0, 10, 1, 2}));
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
  EXPECT_FALSE(worker.OnWorker());
  EXPECT_FALSE(worker.Busy());
}

TEST(KeyboardWorker, StopLetsTheJobInHandEndAndDropsTheRest) {
  KeyboardWorker worker;
  std::promise<void> started;
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  worker.Post([&] {
    started.set_value();
    while (!release.load()) std::this_thread::yield();
    ++ran;
  });
  worker.Post([&] { ++ran; });
  started.get_future().wait();
  std::thread stopper([&] { worker.Stop(); });
  while (!worker.Stopping()) std::this_thread::yield();
  EXPECT_FALSE(worker.Post([&] { ++ran; }));
  release = true;
  stopper.join();
  EXPECT_EQ(ran.load(), 1);
  worker.WaitIdle();  // nothing left to wait for
  EXPECT_FALSE(worker.Busy());
  worker.Stop();  // again: nothing happens
}

TEST(KeyboardWorker, AStopDuringADownloadFinishesTheBlockInHandAndStartsNoOther) {
  testing::VirtualKeyboard keyboard;
  KeyboardWorker worker;
  keyboard.commands.SetStopCheck([&] { return worker.Stopping(); });
  const std::vector<uint8_t> area(10 * kMaxPayload, 0x5A);
  std::array<uint8_t, kKeyBlockSize> keys;
  keys.fill(0x11);
  int reports = 0;
  // The program is closed while the third report of the macro area is on its way.
  keyboard.commands.SetReportObserver([&] {
    if (++reports == 3) worker.Stop();
  });
  Status macro, key, end;
  worker.Post([&] {
    keyboard.commands.BeginAccess();
    macro = keyboard.commands.WriteMacroArea(area.data(), area.size());
    key = keyboard.commands.WriteKeyBlock(keys.data(), 0);
    end = keyboard.commands.EndAccess();
  });
  worker.WaitIdle();
  EXPECT_EQ(macro, Reason::kOk);
  EXPECT_EQ(key, Reason::kNoDevice);
  EXPECT_EQ(end, Reason::kOk) << "the access bracket is closed";
  const vkbd::Memories memories = keyboard.model.memories();
  EXPECT_TRUE(std::equal(area.begin(), area.end(), memories.macro_area.begin()));
  EXPECT_EQ(memories.key_blocks, vkbd::Memories::Factory().key_blocks);
}

}  // namespace
}  // namespace tessaron::link
