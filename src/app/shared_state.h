#pragma once

#include <atomic>

#include "link/link_state.h"
#include "profiles/device_presence.h"
#include "profiles/profile_data.h"

namespace tessaron::app {

// The state the whole program shares for one run. The link and presence parts are written by the
// transport's and the presence handler's threads; everything else belongs to the UI thread unless
// a field is atomic or guarded by its own lock.
struct SharedState {
  link::LinkState link;
  // Last device count, start-hidden and init-complete flags, active profile (-1 before the first
  // read and after removal), macro capacity, default key map.
  profiles::PresenceState presence;
  std::atomic<int> current_profile{0};  // 0..3: the profile whose layer and lighting are shown
  std::atomic<int> key_view_mode{0};    // 0 function keys, 1 colour keys
  std::atomic<bool> apply_enabled{false};
  // The copy the editors change and the working file mirrors, and the snapshot a download sends.
  // Lock order: working, then download.
  profiles::ProfileData working;
  profiles::ProfileData download;
};

}  // namespace tessaron::app
