#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lighting/default_record.h"

namespace tessaron::lighting {

// A colour inside the program: 0x00BBGGRR. On the wire and in files it is R, G, B.
using Colour = uint32_t;

constexpr Colour MakeColour(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<Colour>(red) | (static_cast<Colour>(green) << 8) |
         (static_cast<Colour>(blue) << 16);
}
constexpr uint8_t RedOf(Colour c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t GreenOf(Colour c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t BlueOf(Colour c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }
constexpr std::array<uint8_t, 3> RgbOf(Colour c) { return {RedOf(c), GreenOf(c), BlueOf(c)}; }
constexpr Colour ColourAt(const uint8_t* rgb) { return MakeColour(rgb[0], rgb[1], rgb[2]); }

inline constexpr uint8_t kDirectionFirst = 0xFF;
inline constexpr uint8_t kDirectionSecond = 0x00;

// One profile's lighting settings as the keyboard stores them in its settings memory.
struct LightingRecord {
  uint8_t effect;
  uint8_t brightness;   // 0..24
  uint8_t speed;        // 0..24
  uint8_t direction;    // 0xFF first button, 0x00 second
  uint8_t multicolour;  // boolean
  uint8_t colour[3];    // R, G, B
  uint8_t four_colour;  // 0 red, 1 yellow, 2 green, 3 blue
  uint8_t base_colour[3];
  uint8_t paint_colour[3];
  uint8_t report_rate;  // 0..3; more is taken as 3
  uint8_t unused16[3];
  uint8_t trigger_kind;  // 0 single key, 1 grid
  uint8_t unused20[5];
  uint8_t stone_colour[3];
  uint8_t stone_random;
  uint8_t unused29;
  uint8_t ribbon_colour[3];
  uint8_t ribbon_random;
  uint8_t unused34[6];
  uint8_t kept[2];  // 16-bit little-endian, carried but never interpreted
};
static_assert(sizeof(LightingRecord) == kLightingRecordSize);

namespace record {
inline constexpr uint16_t kEffect = offsetof(LightingRecord, effect);
inline constexpr uint16_t kBrightness = offsetof(LightingRecord, brightness);
inline constexpr uint16_t kSpeed = offsetof(LightingRecord, speed);
inline constexpr uint16_t kDirection = offsetof(LightingRecord, direction);
inline constexpr uint16_t kMulticolour = offsetof(LightingRecord, multicolour);
inline constexpr uint16_t kColour = offsetof(LightingRecord, colour);
inline constexpr uint16_t kFourColour = offsetof(LightingRecord, four_colour);
inline constexpr uint16_t kBaseColour = offsetof(LightingRecord, base_colour);
inline constexpr uint16_t kPaintColour = offsetof(LightingRecord, paint_colour);
inline constexpr uint16_t kReportRate = offsetof(LightingRecord, report_rate);
inline constexpr uint16_t kTriggerKind = offsetof(LightingRecord, trigger_kind);
inline constexpr uint16_t kStoneColour = offsetof(LightingRecord, stone_colour);
inline constexpr uint16_t kRibbonColour = offsetof(LightingRecord, ribbon_colour);
inline constexpr uint16_t kKept = offsetof(LightingRecord, kept);
}  // namespace record
static_assert(record::kMulticolour == 4 && record::kColour == 5 && record::kFourColour == 8);
static_assert(record::kBaseColour == 9 && record::kPaintColour == 12 && record::kReportRate == 15);
static_assert(record::kTriggerKind == 19 && record::kStoneColour == 25);
static_assert(record::kRibbonColour == 30 && record::kKept == 40);

// Three records, one per profile, at p x 42 in the settings memory.
inline constexpr int kLightingProfiles = 3;
inline constexpr uint16_t RecordOffset(int profile) {
  return static_cast<uint16_t>(profile * static_cast<int>(kLightingRecordSize));
}

// The current profile value that means the keyboard's default mode: nothing is written.
inline constexpr int kDefaultModeProfile = 3;

}  // namespace tessaron::lighting
