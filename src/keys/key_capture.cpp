#include "keys/key_capture.h"

#include <array>
#include <utility>

#include "keys/key_tables.h"

namespace tessaron::keys {

namespace {

// Evdev positions outside the main block, and the main-block positions whose set-1 code is not
// the evdev code.
constexpr std::array<std::pair<uint16_t, uint16_t>, 51> kEvdevTable = {{
    {69, 0x145},   // Num Lock (Pause takes plain 0x45)
    {89, 0x073},   // Ro (K56)
    {92, 0x079},   // Henkan
    {93, 0x070},   // Katakana/Hiragana
    {94, 0x07B},   // Muhenkan
    {96, 0x11C},   // keypad Enter
    {97, 0x11D},   // right Ctrl
    {98, 0x135},   // keypad /
    {99, 0x137},   // Print Screen (SysRq)
    {100, 0x138},  // right Alt
    {102, 0x147},  // Home
    {103, 0x148},  // Up
    {104, 0x149},  // Page Up
    {105, 0x14B},  // Left
    {106, 0x14D},  // Right
    {107, 0x14F},  // End
    {108, 0x150},  // Down
    {109, 0x151},  // Page Down
    {110, 0x152},  // Insert
    {111, 0x153},  // Delete
    {113, 0x120},  // Mute
    {114, 0x12E},  // Volume Down
    {115, 0x130},  // Volume Up
    {116, 0x15E},  // Power
    {119, 0x045},  // Pause
    {121, 0x07E},  // keypad comma (K107)
    {122, 0x072},  // Hangul
    {123, 0x071},  // Hanja
    {124, 0x07D},  // Yen (K14)
    {125, 0x15B},  // left Win
    {126, 0x15C},  // right Win
    {127, 0x15D},  // Menu (App)
    {128, 0x168},  // Stop (browser)
    {140, 0x121},  // Calculator
    {142, 0x15F},  // Sleep
    {143, 0x163},  // Wake Up
    {155, 0x16C},  // Mail
    {156, 0x166},  // Bookmarks
    {157, 0x16B},  // Computer
    {158, 0x16A},  // Back
    {159, 0x169},  // Forward
    {163, 0x119},  // Next Song
    {164, 0x122},  // Play/Pause
    {165, 0x110},  // Previous Song
    {166, 0x124},  // Stop (media)
    {171, 0x16D},  // Config (media player)
    {172, 0x132},  // Home Page
    {173, 0x167},  // Refresh
    {183, 0x064},  // F13
    {217, 0x165},  // Search
    {226, 0x16D},  // Media
}};

bool InMainBlock(uint16_t evdev_code) {
  return (evdev_code >= 1 && evdev_code <= 83) || (evdev_code >= 86 && evdev_code <= 88);
}

}  // namespace

uint16_t SetOneCodeFromEvdev(uint16_t evdev_code) {
  for (const auto& [evdev, code] : kEvdevTable) {
    if (evdev == evdev_code) return code;
  }
  if (!InMainBlock(evdev_code)) return 0;
  // Positions the key table has no key for stay without a key.
  return KeyTable()[evdev_code].key_id == kNoKeyId ? 0 : evdev_code;
}

std::optional<NativeKey> NativeKeyFromEvdev(uint16_t evdev_code) {
  const uint16_t code = SetOneCodeFromEvdev(evdev_code);
  if (code == 0) return std::nullopt;
  NativeKey key;
  key.vk = KeyTable()[KeyCodeToIndex(code)].vk;
  key.lparam =
      (static_cast<uint32_t>(code & 0xFF) << 16) | ((code & 0x100) != 0 ? kExtendedFlag : 0);
  return key;
}

NativeKey NativeKeyFromWindows(uint32_t virtual_key, uint32_t scan_with_extended) {
  return NativeKey{static_cast<uint8_t>(virtual_key), (scan_with_extended & 0x1FF) << 16};
}

uint16_t KeyCodeFromNative(const NativeKey& key) { return KeyCodeFromEvent(key.vk, key.lparam); }

bool IsSystemKey(uint16_t key_code) {
  return key_code == 0x15B || key_code == 0x15C || key_code == 0x15D;
}

CaptureVerdict SingleKeyVerdict(uint16_t key_code, bool release, bool auto_repeat) {
  if (key_code == 0 || IsMediaKey(key_code) != 0) return CaptureVerdict::kPassOn;
  if (key_code == 0x137 || IsSystemKey(key_code)) return CaptureVerdict::kAccept;
  if (release || auto_repeat) return CaptureVerdict::kSwallow;
  return CaptureVerdict::kAccept;
}

}  // namespace tessaron::keys
