#pragma once

#include <cstdint>
#include <optional>

// Key capture for the assignment dialog and the macro recorder: a platform key event becomes the
// (virtual key, message parameter) pair that KeyCodeFromEvent takes, then a key code, then a
// verdict. One table per platform; no platform headers.
namespace tessaron::keys {

// The pair KeyCodeFromEvent reads: scan code in bits 16..23, extended flag in bit 24.
struct NativeKey {
  uint8_t vk = 0;
  uint32_t lparam = 0;
  bool operator==(const NativeKey&) const = default;
};

inline constexpr uint32_t kExtendedFlag = 1u << 24;
// X servers number keys as the kernel's evdev code plus 8.
inline constexpr uint32_t kXKeycodeOffset = 8;

// The set-1 key code (0xE0 keys as 0x100 + code, Pause 0x045, Num Lock 0x145) at an evdev key
// position; 0 for a position the key table has no key for. The main block (evdev 1..88) equals
// the set-1 make codes; the rest comes from a table.
uint16_t SetOneCodeFromEvdev(uint16_t evdev_code);
// The pair a Windows keyboard hook would have seen for that position (the key's own virtual
// key); nullopt when the position has no key.
std::optional<NativeKey> NativeKeyFromEvdev(uint16_t evdev_code);
// The pair of a Windows event as Qt reports it: the virtual key, and the scan code with the
// extended flag as bit 8.
NativeKey NativeKeyFromWindows(uint32_t virtual_key, uint32_t scan_with_extended);

// The key code of a captured event: KeyCodeFromEvent on the platform's pair.
uint16_t KeyCodeFromNative(const NativeKey& key);

// What the single-key capture does with one event.
enum class CaptureVerdict {
  kPassOn,   // no key, or a media key: the system gets it
  kSwallow,  // a release or auto-repeat: nobody gets it, nothing changes
  kAccept,   // the captured key becomes this code
};
// Print Screen (reported by some systems only on release) is accepted from every event; the
// Windows and Menu keys from press and release alike.
CaptureVerdict SingleKeyVerdict(uint16_t key_code, bool release, bool auto_repeat);

// The keys a desktop-wide hook catches even while other programs would take them.
bool IsSystemKey(uint16_t key_code);

}  // namespace tessaron::keys
