#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "keys/key_buttons.h"
#include "lighting/lighting_record.h"

namespace tessaron::lighting::preview {

inline constexpr int kGridRows = 6;
inline constexpr int kGridColumns = 23;
inline constexpr int kPreviewKeys = 105;
inline constexpr int kWheelSize = 192;
inline constexpr int kRings = 12;
inline constexpr uint8_t kNoKey = 0xFF;

// The keys of the preview, each as its colour index: the 104 key buttons and Fn. The right Win
// key, which the tables once left dark, sits in its own grid column beside right Alt and comes
// last in the key order and the sparkle sequence, so that every other key keeps its place.
struct Tables {
  // Rows 0..5 of the keyboard, 23 columns; a key spanning two columns appears in both.
  std::array<std::array<uint8_t, kGridColumns>, kGridRows> grid;
  // A path along the edge of the keyboard and then inwards.
  std::array<uint8_t, kPreviewKeys> key_order;
  // The order in which effect 14 lights keys.
  std::array<uint8_t, kPreviewKeys> sparkle;
  // Ring 1..12 of effect 4 per colour index, 0 for none.
  std::array<uint8_t, keys::kColourIndexCount> ring_of;
  // Effect 6's sweep, 20 rows of keys, and its 16 pairs.
  std::vector<std::vector<uint8_t>> sweep;
  std::array<std::array<uint8_t, 2>, 16> pairs;
  uint8_t key_l;
  uint8_t key_left_ctrl;
};

const Tables& PreviewTables();

// The colour index of a preview key by its key-button name ("Fn" for Fn), or -1.
int PreviewKeyIndex(std::string_view name);

// Six segments of 32 colours: red, yellow, green, cyan, blue, magenta and back.
const std::array<Colour, kWheelSize>& Wheel();
const std::array<uint8_t, 96>& BreathingRamp();
const std::array<uint8_t, 128>& FlashRamp();
const std::array<uint8_t, 128>& SlowBreathing();

// Each channel times b / 255, rounded towards zero.
constexpr Colour Scale(Colour c, int b) {
  return MakeColour(static_cast<uint8_t>(RedOf(c) * b / 255),
                    static_cast<uint8_t>(GreenOf(c) * b / 255),
                    static_cast<uint8_t>(BlueOf(c) * b / 255));
}

// One tick of fading: the standard fade, and effect 6's faster one.
constexpr uint8_t FadeStandard(uint8_t b) {
  if (b >= 128) return static_cast<uint8_t>(b - 20);
  if (b >= 64) return static_cast<uint8_t>(b - 16);
  if (b >= 32) return static_cast<uint8_t>(b - 10);
  if (b >= 17) return static_cast<uint8_t>(b - 5);
  return b > 0 ? static_cast<uint8_t>(b - 1) : 0;
}
constexpr uint8_t FadeFast(uint8_t b) {
  if (b >= 128) return static_cast<uint8_t>(b - 30);
  if (b >= 64) return static_cast<uint8_t>(b - 20);
  return FadeStandard(b);
}

}  // namespace tessaron::lighting::preview
