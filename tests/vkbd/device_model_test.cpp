#include "vkbd/model/device_model.h"

#include <gtest/gtest.h>

#include "keys/default_key_map.h"
#include "lighting/default_record.h"
#include "link/protocol.h"
#include "link/report.h"

namespace tessaron::vkbd {
namespace {

Report Request(uint8_t command, uint8_t length, uint16_t offset,
               std::vector<uint8_t> payload = {}) {
  return link::BuildRequest(command, length, offset, payload.data(), payload.size());
}

TEST(DeviceModel, FactoryMemories) {
  const Memories m = Memories::Factory();
  EXPECT_EQ(m.device_block[11], 255);
  EXPECT_EQ(m.macro_area.size(), 255u * 128);
  EXPECT_EQ(m.device_block[12 + 17], 18);
  EXPECT_EQ(m.device_block[12 + 18], 20);
  EXPECT_EQ(m.device_block[12 + 19], 0);
  for (size_t p = 0; p < 3; ++p) {
    EXPECT_TRUE(std::equal(lighting::kDefaultLightingRecord.begin(),
                           lighting::kDefaultLightingRecord.end(), m.settings.begin() + p * 42));
    EXPECT_TRUE(std::equal(m.default_key_block.begin(), m.default_key_block.end(),
                           m.key_blocks.begin() + p * 378));
  }
  EXPECT_TRUE(std::equal(m.default_key_block.begin(), m.default_key_block.end(),
                         keys::BuiltInDefaultKeyMap().begin()));
}

// Bad requests are refused with 0xFE and change nothing.
TEST(DeviceModel, RefusesBadRequestsWithoutChanges) {
  struct Case {
    const char* name;
    Report request;
  };
  Report bad_id = Request(0x06, 1, 0, {9});
  bad_id[0] = 5;
  Report bad_sum = Request(0x06, 1, 0, {9});
  bad_sum[1] ^= 1;
  const std::vector<Case> cases = {
      {"report id", bad_id},
      {"checksum", bad_sum},
      {"length above 56", Request(0x06, 57, 0, std::vector<uint8_t>(56, 9))},
      {"past the settings", Request(0x06, 2, 511, {9, 9})},
      {"past the key blocks", Request(0x08, 56, 1134 - 55, std::vector<uint8_t>(56, 9))},
      {"past the key colours", Request(0x11, 3, 2046, {9, 9, 9})},
      {"unknown command", Request(0x42, 0, 0)},
      {"default block is read-only", Request(0x0F + 0x80, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceModel model;
    const Memories before = model.memories();
    const auto reply = model.HandleReport(c.request.data(), c.request.size());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)[7], 0xFE);
    EXPECT_EQ((*reply)[3], c.request[3]);
    EXPECT_TRUE(model.memories() == before);
  }
}

TEST(DeviceModel, RepliesEchoCommandAndCarryData) {
  DeviceModel model;
  const Report r = Request(0x05, 56, 42);
  const auto reply = model.HandleReport(r.data(), r.size());
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0x05);
  EXPECT_EQ((*reply)[7], 0);
  EXPECT_EQ((*reply)[8], 1);  // effect 1 of profile 1's record
  EXPECT_EQ((*reply)[9], 4);
}

TEST(DeviceModel, FaultsCountDown) {
  DeviceModel model;
  const Report w = Request(0x06, 1, 1, {7});
  model.AnswerBusy(2, 0xFE);
  EXPECT_EQ((*model.HandleReport(w.data(), 64))[7], 0xFE);
  EXPECT_EQ((*model.HandleReport(w.data(), 64))[7], 0xFE);
  EXPECT_EQ(model.memories().settings[1], 4);  // busy answers change nothing
  model.EchoWrongCommand(1);
  EXPECT_NE((*model.HandleReport(w.data(), 64))[3], 0x06);
  model.DropReplies(1);
  EXPECT_FALSE(model.HandleReport(w.data(), 64).has_value());
  EXPECT_EQ(model.memories().settings[1], 7);  // a lost reply still wrote
  EXPECT_EQ((*model.HandleReport(w.data(), 64))[7], 0);
  model.SetPlugged(false);
  EXPECT_FALSE(model.HandleReport(w.data(), 64).has_value());
}

TEST(DeviceModel, BootModeRequestIsNotAnswered) {
  DeviceModel model;
  Report boot{};
  boot[0] = 4;
  boot[3] = boot[4] = 0xEE;
  EXPECT_FALSE(model.HandleReport(boot.data(), boot.size()).has_value());
  EXPECT_TRUE(model.boot_mode());
}

class Recorder : public DeviceModelListener {
 public:
  void OnConsumerCode(uint16_t code) override { codes.push_back(code); }
  void OnPluggedChanged(bool plugged) override { plugs.push_back(plugged); }
  std::vector<uint16_t> codes;
  std::vector<bool> plugs;
};

TEST(DeviceModel, KeyboardSideActionsSendConsumerCodes) {
  DeviceModel model;
  Recorder recorder;
  model.SetListener(&recorder);
  model.PressProfile(2);
  model.PressLighting();
  model.PressData();
  model.PressBank();
  model.PressTray(true);
  model.PressTray(false);
  EXPECT_EQ(recorder.codes,
            (std::vector<uint16_t>{0x0402, 0x0401, 0x0403, 0x02FF, 0x1811, 0x1810}));
  EXPECT_EQ(model.memories().device_block[10], 2);
  EXPECT_EQ(model.memories().settings[2 * 42], 2);  // the lighting key stepped effect 1 to 2
  model.SetPlugged(false);
  model.PressBank();  // an unplugged keyboard says nothing
  model.SetPlugged(true);
  EXPECT_EQ(recorder.codes.size(), 6u);
  EXPECT_EQ(recorder.plugs, (std::vector<bool>{false, true}));
}

// An aimed fault waits for its request, then takes that request and the next ones of any
// command; the other commands do not count towards it.
TEST(DeviceModel, AimedFaultsWaitForTheirRequest) {
  const Report write = Request(0x06, 1, 1, {7});
  const Report read = Request(0x05, 1, 0);
  auto status = [](const std::optional<Report>& reply) { return reply ? int{(*reply)[7]} : -1; };
  auto command = [](const std::optional<Report>& reply) { return reply ? int{(*reply)[3]} : -1; };
  using Kind = DeviceModel::FaultKind;
  struct Case {
    const char* name;
    Kind kind;
    std::vector<int> statuses;  // of: write, read, write, read, read, read (-1: no reply)
  };
  const Case cases[] = {
      {"busy", Kind::kBusy, {0, 0, 0xFE, 0xFE, 0, 0}},
      {"dropped", Kind::kDrop, {0, 0, -1, -1, 0, 0}},
      {"unplugged", Kind::kUnplug, {0, 0, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    DeviceModel model;
    Recorder recorder;
    model.SetListener(&recorder);
    model.AimFault({c.kind, link::kCmdWriteSettings, 2, 2, 0xFE});
    std::vector<int> got;
    for (const Report* r : {&write, &read, &write, &read, &read, &read}) {
      got.push_back(status(model.HandleReport(r->data(), 64)));
    }
    EXPECT_EQ(got, c.statuses) << c.name;
    EXPECT_EQ(recorder.plugs,
              c.kind == Kind::kUnplug ? std::vector<bool>{false} : std::vector<bool>{})
        << c.name;
  }

  DeviceModel model;
  model.AimFault({Kind::kWrong, link::kCmdReadSettings, 1, 1, 0xFF});
  EXPECT_EQ(command(model.HandleReport(write.data(), 64)), 0x06);
  EXPECT_EQ(command(model.HandleReport(read.data(), 64)), 0x05 ^ 0x80);
  EXPECT_EQ(command(model.HandleReport(read.data(), 64)), 0x05);
  model.AimFault({Kind::kUnplug, link::kCmdReadSettings, 1, 1, 0xFF});
  model.ClearFaults();
  EXPECT_EQ(status(model.HandleReport(read.data(), 64)), 0);
  EXPECT_TRUE(model.plugged());
}

}  // namespace
}  // namespace tessaron::vkbd
