#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "lighting/lighting.h"
#include "link/commands.h"
#include "support/fake_transports.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/virtual_keyboard.h"

namespace tessaron::lighting::testing {

using tessaron::testing::ReadText;
using tessaron::testing::TempFolder;
using tessaron::testing::WriteText;

// One request as the keyboard saw it.
struct Wire {
  uint8_t command;
  int length;
  int offset;
  std::vector<uint8_t> data;  // the payload of a write, length bytes
};

inline std::vector<Wire> Decode(const std::vector<link::Report>& sent) {
  std::vector<Wire> out;
  for (const link::Report& r : sent) {
    Wire w{r[3], r[4], r[5] | (r[6] << 8), {}};
    if (w.command == link::kCmdWriteSettings || w.command == link::kCmdWriteKeyColours) {
      w.data.assign(r.begin() + 8, r.begin() + 8 + w.length);
    }
    out.push_back(std::move(w));
  }
  return out;
}

inline std::vector<uint8_t> Commands(const std::vector<Wire>& wires) {
  std::vector<uint8_t> out;
  for (const Wire& w : wires) out.push_back(w.command);
  return out;
}

// Wire traffic since the last call.
inline std::vector<Wire> TakeWires(tessaron::testing::LoopbackTransport& transport) {
  auto wires = Decode(transport.sent());
  transport.ClearSent();
  return wires;
}

// The lighting model against the virtual keyboard's device model, in the given profile.
class LightingRig : public ::testing::Test, protected tessaron::testing::VirtualKeyboard {
 protected:
  LightingRig()
      : lighting(
            commands, [this] { return profile; }, folder.path() / "wskb.ini", Prefix()) {}

  std::string Prefix() const { return (folder.path() / "UserDengColor_").string(); }
  std::filesystem::path UserFile(int n) const { return UserModeFile::PathFor(Prefix(), n); }

  std::vector<Wire> Take() { return TakeWires(transport); }
  void SelectEffectId(int effect) {
    const int position = lighting.effect_menu().PositionOf(effect);
    ASSERT_GE(position, 0);
    lighting.SelectEffect(position);
  }

  TempFolder folder;
  int profile = 0;
  Lighting lighting;
};

}  // namespace tessaron::lighting::testing
