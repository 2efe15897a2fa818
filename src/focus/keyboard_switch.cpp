#include "focus/keyboard_switch.h"

#include "base/result.h"

namespace tessaron::focus {

std::optional<int> SwitchKeyboardTo(link::CommandSet& commands, int n) {
  if (n < 0 || n > 3) return std::nullopt;
  uint8_t block[link::kDeviceBlockSize];
  if (!commands.ReadDeviceBlock(block).ok()) return std::nullopt;
  // Every value above 2 is the default mode; a switch that changes nothing is not written.
  const int active = block[link::kDeviceBlockActiveProfile];
  if (active == n || (n == 3 && active > 3)) return active;
  block[link::kDeviceBlockActiveProfile] = static_cast<uint8_t>(n);
  return commands.WriteDeviceBlock(block).ok() ? n : -1;
}

}  // namespace tessaron::focus
