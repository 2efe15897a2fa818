#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "base/trace.h"
#include "link/commands.h"
#include "link/link.h"
#include "support/fake_transports.h"
#include "support/virtual_keyboard.h"

using enum tessaron::Reason;

namespace tessaron::trace {
namespace {

std::string Hex(const uint8_t* data, size_t size) {
  std::string text;
  char byte[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, " %02x", data[i]);
    text += byte;
  }
  return text;
}

// Captures the sink's lines and leaves the trace silent and on standard error afterwards.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSink([this](Category category, std::string_view line) {
      lines.push_back(std::string(CategoryName(category)) + ": " + std::string(line));
    });
  }
  void TearDown() override {
    SetSink({});
    SetEnabledCategories(EnvironmentCategories());
  }
  std::vector<std::string> lines;
};

TEST(TraceCategories, ParsesTheEnvironmentValue) {
  const uint32_t link = Bit(Category::kLink), hidserv = Bit(Category::kHidServ),
                 ui = Bit(Category::kUi);
  const struct {
    const char* value;
    uint32_t mask;
  } cases[] = {
      {nullptr, 0},
      {"", 0},
      {"0", 0},
      {"1", kAllCategories},
      {"all", kAllCategories},
      {"*", kAllCategories},
      {"link", link},
      {"link,hidserv", link | hidserv},
      {" link , ui ", link | ui},
      {"tessaron.ui,tessaron.link", link | ui},
      {"usb,link", link},
      {"linker", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCategories(c.value), c.mask) << (c.value ? c.value : "(unset)");
  }
}

// One transaction against the device model: nothing when the category is off (the default, or
// only another module on); with it on, the request and the reply, each with its direction and
// every byte in hex.
TEST_F(TraceTest, TransactionReportsInHexWithDirection) {
  testing::VirtualKeyboard keyboard;
  uint8_t block[link::kDeviceBlockSize];

  for (uint32_t quiet : {0u, Bit(Category::kPresence) | Bit(Category::kUi)}) {
    SetEnabledCategories(quiet);
    ASSERT_EQ(keyboard.commands.ReadDeviceBlock(block), kOk);
    EXPECT_TRUE(lines.empty()) << lines.front();
  }

  SetEnabledCategories(Bit(Category::kLink));
  keyboard.transport.ClearSent();
  ASSERT_EQ(keyboard.commands.ReadDeviceBlock(block), kOk);
  const std::vector<link::Report> sent = keyboard.transport.sent();
  ASSERT_EQ(sent.size(), 1u);
  const link::Report& request = sent[0];
  vkbd::DeviceModel reference;
  const auto reply = reference.HandleReport(request.data(), request.size());
  ASSERT_TRUE(reply);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "tessaron.link: out" + Hex(request.data(), request.size()));
  EXPECT_EQ(lines[1], "tessaron.link: in" + Hex(reply->data(), reply->size()));
  EXPECT_EQ(lines[0].size(), std::string("tessaron.link: out").size() + 3 * 64);
}

}  // namespace
}  // namespace tessaron::trace
