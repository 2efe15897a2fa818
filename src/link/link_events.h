#pragma once

#include <cstdint>
#include <mutex>

#include "base/clock.h"
#include "link/link.h"
#include "link/link_state.h"
#include "link/transport.h"
#include "link/window_notifier.h"
#include "link/workers.h"

namespace tessaron::link {

// Takes device-count changes from the transport's thread; the presence handler, above the link,
// is the one the program installs.
class DeviceCountHandler {
 public:
  virtual ~DeviceCountHandler() = default;
  virtual void Start(uint32_t count) = 0;
};

// What the keyboard says by itself, acted on: the consumer codes (bank toggle, lighting, profile
// and data changes, tray indication) and device-count changes, which go to the presence handler.
// Runs on the transport's thread; the tray changes run on short workers that this object joins.
class LinkEvents final : public LinkListener {
 public:
  static constexpr uint16_t kCodeBankToggle = 0x02FF;
  static constexpr uint16_t kCodeLightingChanged = 0x0401;
  static constexpr uint16_t kCodeProfileSwitched = 0x0402;
  static constexpr uint16_t kCodeDataChanged = 0x0403;
  static constexpr uint16_t kCodeTrayOff = 0x1810;
  static constexpr uint16_t kCodeTrayOn = 0x1811;
  static constexpr Millis kTrayHold{1};

  LinkEvents(LinkState& state, Transport& transport, WindowNotifier& window, Clock& clock);
  ~LinkEvents() override;

  void SetPresence(DeviceCountHandler* presence) { m_presence.store(presence); }

  void OnConsumerCode(uint16_t code) override;
  void OnDeviceCountChanged(uint32_t count) override;

  // Waits for the tray workers started so far.
  void WaitIdle() { m_workers.JoinAll(); }

 private:
  LinkState& m_state;
  Transport& m_transport;
  WindowNotifier& m_window;
  Clock& m_clock;
  std::atomic<DeviceCountHandler*> m_presence{nullptr};
  std::mutex m_trayBusy;  // one tray change at a time
  WorkerGroup m_workers;

  void ToggleBank();
  void ChangeTray(bool on);
};

}  // namespace tessaron::link
