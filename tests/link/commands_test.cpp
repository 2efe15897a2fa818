#include "link/commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/result.h"
#include "support/fake_transports.h"
#include "support/virtual_keyboard.h"

using enum tessaron::Reason;

namespace tessaron::link {
namespace {

using testing::LoopbackTransport;
using testing::ScriptedTransport;

// The same wire expectations hold against the scripted fake and against the device model.
class Rig {
 public:
  virtual ~Rig() = default;
  virtual std::vector<Report> sent() const = 0;
  CommandSet& commands() { return *m_commands; }
  ManualClock clock;

 protected:
  void Release() {
    m_commands.reset();
    m_link.reset();
  }
  std::unique_ptr<Link> m_link;
  std::unique_ptr<CommandSet> m_commands;
};

class ScriptedRig : public Rig {
 public:
  ScriptedRig() {
    m_link = std::make_unique<Link>(transport, clock);
    m_commands = std::make_unique<CommandSet>(*m_link);
  }
  // The link goes before the transport it holds on to.
  ~ScriptedRig() override { Release(); }
  std::vector<Report> sent() const override { return transport.sent(); }
  ScriptedTransport transport;
};

class ModelRig : public Rig {
 public:
  ModelRig() : transport(model) {
    m_link = std::make_unique<Link>(transport, clock);
    m_commands = std::make_unique<CommandSet>(*m_link);
  }
  ~ModelRig() override { Release(); }
  std::vector<Report> sent() const override { return transport.sent(); }
  vkbd::DeviceModel model;
  LoopbackTransport transport;
};

class WireShape : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      rig = std::make_unique<ModelRig>();
    } else {
      rig = std::make_unique<ScriptedRig>();
    }
  }
  std::unique_ptr<Rig> rig;
};

uint16_t Offset(const Report& r) { return static_cast<uint16_t>(r[5] | (r[6] << 8)); }

TEST_P(WireShape, BlockIndexAboveTwoSendsNothing) {
  uint8_t block[378] = {};
  EXPECT_EQ(rig->commands().ReadKeyBlock(block, 3), kBadBlock);
  EXPECT_EQ(rig->commands().WriteKeyBlock(block, 3), kBadBlock);
  EXPECT_EQ(rig->commands().WriteKeyBlock(block, -1), kBadBlock);
  EXPECT_TRUE(rig->sent().empty());
}

TEST_P(WireShape, KeyBlockTwoIsSevenChunks) {
  uint8_t block[378];
  for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(rig->commands().WriteKeyBlock(block, 2), kOk);
  const auto sent = rig->sent();
  ASSERT_EQ(sent.size(), 7u);
  const uint16_t offsets[] = {756, 812, 868, 924, 980, 1036, 1092};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(sent[i][3], kCmdWriteKeyBlock);
    EXPECT_EQ(Offset(sent[i]), offsets[i]);
    EXPECT_EQ(sent[i][4], i < 6 ? 56 : 42);
    EXPECT_EQ(sent[i][8], block[i * 56]);
    EXPECT_EQ(sent[i][1] | (sent[i][2] << 8), ReportChecksum(sent[i].data()));
  }
  uint8_t back[378] = {};
  ASSERT_EQ(rig->commands().ReadKeyBlock(back, 2), kOk);
  if (GetParam()) {
    EXPECT_EQ(0, std::memcmp(back, block, sizeof block));
  }
}

TEST_P(WireShape, MacroAreaChunking) {
  uint8_t header[16] = {};
  ASSERT_EQ(rig->commands().ReadMacroArea(header, 16), kOk);
  std::vector<uint8_t> data(57, 0x5A);
  ASSERT_EQ(rig->commands().WriteMacroArea(data.data(), data.size()), kOk);
  ASSERT_EQ(rig->commands().WriteMacroArea(data.data(), 0), kOk);
  const auto sent = rig->sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0][3], kCmdReadMacroArea);
  EXPECT_EQ(sent[0][4], 16);
  EXPECT_EQ(Offset(sent[0]), 0);
  EXPECT_EQ(sent[1][4], 56);
  EXPECT_EQ(Offset(sent[1]), 0);
  EXPECT_EQ(sent[2][4], 1);
  EXPECT_EQ(Offset(sent[2]), 56);
  EXPECT_EQ(sent[2][8], 0x5A);
  EXPECT_EQ(sent[2][9], 0);
}

TEST_P(WireShape, WriteSettingsOfThreeBytesAtFive) {
  const uint8_t data[3] = {1, 2, 3};
  ASSERT_EQ(rig->commands().WriteSettings(data, 3, 5), kOk);
  const Report r = rig->sent().at(0);
  EXPECT_EQ(r[3], kCmdWriteSettings);
  EXPECT_EQ(r[4], 3);
  EXPECT_EQ(r[5], 0x05);
  EXPECT_EQ(r[6], 0x00);
  EXPECT_EQ(r[8], 1);
  EXPECT_EQ(r[10], 3);
  for (size_t i = 11; i < 64; ++i) EXPECT_EQ(r[i], 0) << i;
}

TEST_P(WireShape, KeyColourOffsetsCombineProfileAndKey) {
  const uint8_t rgb[3] = {9, 8, 7};
  ASSERT_EQ(rig->commands().WriteKeyColours(rgb, 3, 125, 2), kOk);
  uint8_t back[56] = {};
  ASSERT_EQ(rig->commands().ReadKeyColours(back, 54, 108, 2), kOk);
  const auto sent = rig->sent();
  EXPECT_EQ(Offset(sent[0]), 2 * 512 + 125 * 3);
  EXPECT_EQ(Offset(sent[1]), 2 * 512 + 108 * 3);
  EXPECT_EQ(sent[1][4], 54);
  if (GetParam()) {
    EXPECT_EQ(back[(125 - 108) * 3], 9);
  }
}

TEST_P(WireShape, EndAccessWaitsTenMillisecondsFirst) {
  ASSERT_EQ(rig->commands().BeginAccess(), kOk);
  EXPECT_EQ(rig->clock.Now(), Millis{0});
  ASSERT_EQ(rig->commands().EndAccess(), kOk);
  EXPECT_GE(rig->clock.Now(), Millis{10});
  EXPECT_EQ(rig->sent().at(1)[3], kCmdEndAccess);
}

TEST_P(WireShape, EnterBootModeHasNoChecksumAndNoWait) {
  EXPECT_EQ(rig->commands().EnterBootMode(), Reason::kOk);
  const auto sent = rig->sent();
  ASSERT_EQ(sent.size(), 1u);
  Report expected{};
  expected[0] = 4;
  expected[3] = 0xEE;
  expected[4] = 0xEE;
  EXPECT_EQ(sent[0], expected);
  EXPECT_EQ(rig->clock.Now(), Millis{0});
}

INSTANTIATE_TEST_SUITE_P(ScriptedAndModel, WireShape, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "DeviceModel" : "Scripted"; });

TEST(Commands, ReadsLeaveDestinationUnchangedOnRefusal) {
  ManualClock clock;
  ScriptedTransport transport;
  Link link(transport, clock);
  CommandSet commands(link);
  for (int i = 0; i < 3; ++i) transport.Push(ScriptedTransport::Echo(0xFE, {1, 2, 3}));
  uint8_t block[44];
  std::memset(block, 0xAB, sizeof block);
  EXPECT_EQ(commands.ReadDeviceBlock(block), kRefused);
  EXPECT_EQ(block[0], 0xAB);
}

TEST(Commands, ChunkedTransferStopsAtFirstFailureKeepingEarlierChunks) {
  testing::VirtualKeyboard keyboard;
  std::vector<uint8_t> data(200, 0x77);
  int reports = 0;
  keyboard.commands.SetReportObserver([&] {
    if (++reports == 2)
      keyboard.model.AnswerBusy(3, 0xFF);  // the third chunk meets a busy keyboard
  });
  EXPECT_EQ(keyboard.commands.WriteMacroArea(data.data(), data.size()), kBusy);
  const auto area = keyboard.model.memories().macro_area;
  EXPECT_EQ(area[111], 0x77);  // chunks 1 and 2 stay written
  EXPECT_EQ(area[112], 0x00);  // nothing after the failure
  EXPECT_EQ(keyboard.transport.sent().size(), 2u + 3u);
}

TEST(Commands, DeviceBlockReadWriteRoundTripThroughModel) {
  testing::VirtualKeyboard keyboard;
  uint8_t block[44];
  ASSERT_EQ(keyboard.commands.ReadDeviceBlock(block), kOk);
  EXPECT_EQ(block[kDeviceBlockActiveProfile], 0);
  EXPECT_EQ(block[kDeviceBlockMacroCapacity], 255);
  EXPECT_EQ(block[kDeviceBlockEffects], 1);
  EXPECT_EQ(block[kDeviceBlockEffects + 18], 20);
  block[kDeviceBlockActiveProfile] = 2;
  ASSERT_EQ(keyboard.commands.WriteDeviceBlock(block), kOk);
  EXPECT_EQ(keyboard.model.memories().device_block[10], 2);
}

}  // namespace
}  // namespace tessaron::link
