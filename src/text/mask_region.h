#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaron::text {

// A pixel buffer as the mask picture holds it: one 32-bit word per pixel, 0xAARRGGBB (the layout
// of QImage::Format_RGB32 / ARGB32), `stride` words from one row to the next.
struct PixelView {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;
};

struct MaskRun {
  int x;
  int y;
  int width;  // height is always 1
  bool operator==(const MaskRun&) const = default;
};

// Rectangles are handed to the region in batches of this size, which are then joined.
inline constexpr size_t kMaskBatchSize = 2000;

// The window's shape from its mask picture: every pixel that is not pure white (255, 255, 255;
// alpha is ignored) belongs to the window. Collected row by row as runs of such pixels, one
// rectangle per run and row, split into batches of `batch_size` (0 is taken as 1). No batches when
// the mask has no non-white pixel.
std::vector<std::vector<MaskRun>> MaskToRectangles(const PixelView& mask,
                                                   size_t batch_size = kMaskBatchSize);

}  // namespace tessaron::text
