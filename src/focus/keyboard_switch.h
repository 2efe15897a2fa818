#pragma once

#include <optional>

#include "link/commands.h"

namespace tessaron::focus {

// The follower's one way to the keyboard: makes profile n (0..2, 3 the default mode) active
// unless it already is, in one read and at most one write of the device block. The profile the
// keyboard has afterwards; nullopt without an answer, -1 when the write failed. Whoever owns
// the keyboard's thread calls it.
std::optional<int> SwitchKeyboardTo(link::CommandSet& commands, int n);

}  // namespace tessaron::focus
