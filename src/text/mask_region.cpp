#include "text/mask_region.h"

namespace tessaron::text {

std::vector<std::vector<MaskRun>> MaskToRectangles(const PixelView& mask, size_t batch_size) {
  if (batch_size == 0) batch_size = 1;
  std::vector<std::vector<MaskRun>> batches;
  if (mask.pixels == nullptr || mask.width <= 0 || mask.height <= 0) return batches;

  auto add = [&](MaskRun run) {
    if (batches.empty() || batches.back().size() == batch_size) {
      batches.emplace_back();
      batches.back().reserve(batch_size < 4096 ? batch_size : 4096);
    }
    batches.back().push_back(run);
  };

  for (int y = 0; y < mask.height; ++y) {
    const uint32_t* row = mask.pixels + static_cast<size_t>(y) * mask.stride;
    int x = 0;
    while (x < mask.width) {
      while (x < mask.width && (row[x] & 0x00FFFFFFu) == 0x00FFFFFFu) ++x;
      if (x == mask.width) break;
      const int start = x;
      while (x < mask.width && (row[x] & 0x00FFFFFFu) != 0x00FFFFFFu) ++x;
      add(MaskRun{start, y, x - start});
    }
  }
  return batches;
}

}  // namespace tessaron::text
