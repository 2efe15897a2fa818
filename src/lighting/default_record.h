#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaron::lighting {

inline constexpr size_t kLightingRecordSize = 42;
inline constexpr size_t kDefaultRecordSize = 35;

// What "restore lighting defaults" writes at the start of a profile's record: effect 1,
// brightness 4, speed 1, multicolour on, red, white base colour, white stone and ribbon colours.
inline constexpr std::array<uint8_t, kDefaultRecordSize> kDefaultLightingRecord = {
    0x01, 0x04, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x08, 0xFF, 0xFF, 0xFF,
    0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00};

}  // namespace tessaron::lighting
