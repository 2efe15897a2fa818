#pragma once

#include <cstddef>
#include <cstdint>

// What the keyboard speaks: its command codes and the sizes and places of its memories, named
// once for the program, the virtual keyboard and the tests.
namespace tessaron::link {

// Command codes of the keyboard.
enum Command : uint8_t {
  kCmdBeginAccess = 0x01,
  kCmdEndAccess = 0x02,
  kCmdReadDeviceBlock = 0x03,
  kCmdWriteDeviceBlock = 0x04,
  kCmdReadSettings = 0x05,
  kCmdWriteSettings = 0x06,
  kCmdReadKeyBlock = 0x07,
  kCmdWriteKeyBlock = 0x08,
  kCmdReadMacroArea = 0x09,
  kCmdWriteMacroArea = 0x0A,
  kCmdReadDefaultKeyBlock = 0x0F,
  kCmdReadKeyColours = 0x10,
  kCmdWriteKeyColours = 0x11,
  kCmdEnterBootMode = 0xEE,
};

// Sizes and positions of the keyboard's memories.
inline constexpr size_t kDeviceBlockSize = 44;
inline constexpr size_t kDeviceBlockActiveProfile = 10;
inline constexpr size_t kDeviceBlockMacroCapacity = 11;  // units of 128 bytes
inline constexpr size_t kDeviceBlockEffects = 12;        // 32 effect ids
inline constexpr size_t kMacroCapacityUnit = 128;
inline constexpr size_t kKeyBlockSize = 378;
inline constexpr int kKeyBlockCount = 3;
inline constexpr size_t kSettingsSize = 512;
inline constexpr size_t kKeyColourSlot = 512;  // per profile
inline constexpr int kKeyColourProfiles = 4;

}  // namespace tessaron::link
