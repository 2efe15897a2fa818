#include "keys/key_capture.h"

#include <gtest/gtest.h>

#include "keys/key_tables.h"

namespace tessaron::keys {
namespace {

TEST(KeyCapture, EvdevPositionsGiveSetOneKeyCodes) {
  struct Case {
    uint16_t evdev;
    uint16_t code;
    const char* what;
  };
  const Case cases[] = {
      {30, 0x01E, "A"},          {54, 0x036, "right Shift"},
      {71, 0x047, "keypad 7"},   {96, 0x11C, "keypad Enter"},
      {97, 0x11D, "right Ctrl"}, {98, 0x135, "keypad /"},
      {102, 0x147, "Home"},      {69, 0x145, "Num Lock"},
      {119, 0x045, "Pause"},     {99, 0x137, "Print Screen"},
      {125, 0x15B, "left Win"},  {126, 0x15C, "right Win"},
      {127, 0x15D, "Menu"},      {115, 0x130, "Volume Up"},
      {113, 0x120, "Mute"},      {86, 0x056, "102nd key"},
      {87, 0x057, "F11"},        {183, 0x064, "F13"},
      {84, 0, "no key"},         {85, 0, "Zenkaku (no key)"},
      {0, 0, "reserved"},        {240, 0, "unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetOneCodeFromEvdev(c.evdev), c.code) << c.what;
    const auto native = NativeKeyFromEvdev(c.evdev);
    EXPECT_EQ(native.has_value(), c.code != 0) << c.what;
  }
}

// Whatever the table gives must come back unchanged through KeyCodeFromEvent, which decides by
// the pair alone: a wrong virtual key or extended flag in the table would turn a key into another.
TEST(KeyCapture, EveryEvdevPairSurvivesKeyCodeFromEvent) {
  for (uint16_t evdev = 0; evdev < 256; ++evdev) {
    const auto native = NativeKeyFromEvdev(evdev);
    if (!native) continue;
    EXPECT_EQ(KeyCodeFromNative(*native), SetOneCodeFromEvdev(evdev)) << "evdev " << evdev;
  }
}

TEST(KeyCapture, WindowsPairsCarryTheExtendedFlag) {
  EXPECT_EQ(KeyCodeFromNative(NativeKeyFromWindows(0x0D, 0x11C)), 0x11C);  // keypad Enter
  EXPECT_EQ(KeyCodeFromNative(NativeKeyFromWindows(0x0D, 0x01C)), 0x01C);
  EXPECT_EQ(KeyCodeFromNative(NativeKeyFromWindows(0x24, 0x047)), 0x047);  // keypad 7, Num Lock off
  EXPECT_EQ(KeyCodeFromNative(NativeKeyFromWindows(0x24, 0x147)), 0x147);  // Home
  EXPECT_EQ(KeyCodeFromNative(NativeKeyFromWindows(0x10, 0x036)), 0x036);  // right Shift
}

TEST(KeyCapture, SingleKeyVerdicts) {
  struct Case {
    uint16_t code;
    bool release;
    bool repeat;
    CaptureVerdict verdict;
    const char* what;
  };
  const Case cases[] = {
      {0x01E, false, false, CaptureVerdict::kAccept, "press"},
      {0x01E, false, true, CaptureVerdict::kSwallow, "auto-repeat"},
      {0x01E, true, false, CaptureVerdict::kSwallow, "release"},
      {0x137, true, false, CaptureVerdict::kAccept, "Print Screen release"},
      {0x137, false, false, CaptureVerdict::kAccept, "Print Screen press"},
      {0x15B, true, false, CaptureVerdict::kAccept, "Win release"},
      {0x15D, false, false, CaptureVerdict::kAccept, "Menu press"},
      {0x130, false, false, CaptureVerdict::kPassOn, "Volume Up"},
      {0x130, true, false, CaptureVerdict::kPassOn, "Volume Up release"},
      {0, false, false, CaptureVerdict::kPassOn, "no key"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SingleKeyVerdict(c.code, c.release, c.repeat), c.verdict) << c.what;
}

}  // namespace
}  // namespace tessaron::keys
