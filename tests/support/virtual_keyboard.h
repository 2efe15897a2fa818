#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "link/commands.h"
#include "link/link.h"
#include "support/fake_transports.h"
#include "vkbd/model/device_model.h"

namespace tessaron::testing {

// The real link and command set against the virtual keyboard's device model, in-process, on a
// clock the test moves.
struct VirtualKeyboard {
  VirtualKeyboard() = default;
  explicit VirtualKeyboard(vkbd::Memories memories) : model(std::move(memories)) {}

  vkbd::DeviceModel model;
  LoopbackTransport transport{model};
  ManualClock clock;
  link::Link link{transport, clock};
  link::CommandSet commands{link};

  void SetMemories(const std::function<void(vkbd::Memories&)>& change) {
    vkbd::Memories memories = model.memories();
    change(memories);
    model.SetMemories(memories);
  }
  int ActiveProfile() const {
    return model.memories().device_block[link::kDeviceBlockActiveProfile];
  }
  // How many reports of a command were sent.
  int Sent(uint8_t command) const { return CountSent(transport.sent(), command); }
  // The command of every report sent, in order.
  std::vector<uint8_t> SentCommands() const { return CommandsOf(transport.sent()); }

  static int CountSent(const std::vector<link::Report>& sent, uint8_t command) {
    int count = 0;
    for (const auto& report : sent) count += report[3] == command ? 1 : 0;
    return count;
  }
  static std::vector<uint8_t> CommandsOf(const std::vector<link::Report>& sent) {
    std::vector<uint8_t> out;
    for (const auto& report : sent) out.push_back(report[3]);
    return out;
  }
};

}  // namespace tessaron::testing
