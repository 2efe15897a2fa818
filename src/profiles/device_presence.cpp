#include "profiles/device_presence.h"

#include <algorithm>
#include <string>
#include <thread>

#include "base/result.h"
#include "base/trace.h"

namespace tessaron::profiles {

DevicePresence::DevicePresence(PresenceState& state, link::CommandSet& commands,
                               link::WindowNotifier& window, Clock& clock,
                               link::KeyboardWorker& worker)
    : m_state(state), m_commands(commands), m_window(window), m_clock(clock), m_worker(worker) {}

DevicePresence::~DevicePresence() { m_worker.WaitIdle(); }

void DevicePresence::Start(uint32_t count) {
  m_worker.Post([this, count] { Handle(count); });
}

void DevicePresence::Handle(uint32_t count) {
  const uint32_t last = m_state.last_count.load();
  if (trace::Enabled(trace::Category::kPresence)) {
    trace::Message(trace::Category::kPresence, "device count " + std::to_string(last) + " -> " +
                                                   std::to_string(count) +
                                                   (count == last ? ": unchanged"
                                                    : count > 0   ? ": arrival"
                                                                  : ": removal"));
  }
  if (count == last) return;
  if (count > 0) {
    Arrive();
  } else {
    Leave();
  }
  while (!m_state.init_complete.load()) {
    m_clock.SleepFor(kInitPoll);
    std::this_thread::yield();
  }
  m_window.SetTrayIcon(count > 0 ? link::kIconKeyboard : link::kIconNoKeyboard);
  m_state.last_count = count;
  if (!m_state.start_hidden.load()) {
    if (count > 0) m_window.PostOpenRequest();
    m_state.start_hidden = true;
  }
}

void DevicePresence::Arrive() {
  std::array<uint8_t, link::kKeyBlockSize> wire{};
  if (m_commands.ReadDefaultKeyBlock(wire.data()).ok()) {
    // The in-memory map keeps its two trailing bytes; only the wire part is replaced.
    std::lock_guard lock(m_state.m_keyMapMutex);
    std::copy(wire.begin(), wire.end(), m_state.m_defaultKeyMap.begin());
  } else {
    m_window.ShowMessage(kDefaultMapPrompt);
  }
  std::array<uint8_t, link::kDeviceBlockSize> block{};
  if (m_commands.ReadDeviceBlock(block.data()).ok()) {
    m_state.macro_capacity =
        static_cast<uint32_t>(block[link::kDeviceBlockMacroCapacity]) * link::kMacroCapacityUnit;
  }
  m_window.SendProfileReload();
}

void DevicePresence::Leave() {
  m_state.active_profile = -1;
  m_window.SendCloseChildDialogs();
  m_window.HideWindow();
}

}  // namespace tessaron::profiles
