#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/clock.h"
#include "keys/default_key_map.h"
#include "link/commands.h"
#include "link/keyboard_worker.h"
#include "link/link_events.h"
#include "link/window_notifier.h"

namespace tessaron::profiles {

// What the presence handler reads and writes; the application's shared state embeds it.
struct PresenceState {
  std::atomic<uint32_t> last_count{0};
  std::atomic<bool> start_hidden{false};
  std::atomic<bool> init_complete{false};
  std::atomic<int> active_profile{-1};
  std::atomic<uint32_t> macro_capacity{0};  // bytes

  keys::KeyMap DefaultKeyMap() {
    std::lock_guard lock(m_keyMapMutex);
    return m_defaultKeyMap;
  }
  void SetDefaultKeyMap(const keys::KeyMap& map) {
    std::lock_guard lock(m_keyMapMutex);
    m_defaultKeyMap = map;
  }

 private:
  friend class DevicePresence;
  std::mutex m_keyMapMutex;
  keys::KeyMap m_defaultKeyMap = keys::BuiltInDefaultKeyMap();
};

// Turns the transport's device count into the program's presence: reads the new keyboard's
// default key map and macro capacity and asks for a profile reload on arrival, closes dialogs and
// hides the window on removal, switches the tray icon, and opens the window once.
class DevicePresence final : public link::DeviceCountHandler {
 public:
  static constexpr Millis kInitPoll{50};
  static constexpr const char* kDefaultMapPrompt = "IDS_MIAN_DEFAULT_PROMPT";

  DevicePresence(PresenceState& state, link::CommandSet& commands, link::WindowNotifier& window,
                 Clock& clock, link::KeyboardWorker& worker);
  ~DevicePresence() override;
  DevicePresence(const DevicePresence&) = delete;
  DevicePresence& operator=(const DevicePresence&) = delete;

  // Handles the count on the keyboard worker, in turn with every other transaction, so quick
  // changes always end in the state of the last count.
  void Start(uint32_t count) override;
  // The handler itself, on the calling thread.
  void Handle(uint32_t count);
  // Waits for every count handed over so far.
  void WaitIdle() { m_worker.WaitIdle(); }

 private:
  PresenceState& m_state;
  link::CommandSet& m_commands;
  link::WindowNotifier& m_window;
  Clock& m_clock;
  link::KeyboardWorker& m_worker;

  void Arrive();
  void Leave();
};

}  // namespace tessaron::profiles
